// Texts of the debug-report list: session dates, durations and severity classes.

/** The id's UTC start (eight digits, a dash, six digits) as local date and time; any other id unchanged. */
export function session_date(id: string, language: string): string {
  const m = /^(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})/.exec(id);
  if (!m) return id;
  const [year, month, day, hour, minute, second] = m.slice(1).map(Number);
  const date = new Date(Date.UTC(year, month - 1, day, hour, minute, second));
  if (Number.isNaN(date.getTime())) return id;
  // The medium date and short time styles, spelled out: Safari 14.0 lacks dateStyle.
  return date.toLocaleString(language, { year: "numeric", month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });
}

/** Seconds as h:mm:ss from an hour on, else m:ss; "-" for none. */
export function duration_text(seconds: number | null | undefined): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds)) return "-";
  const whole = Math.max(0, Math.round(seconds));
  const two = (n: number) => String(n).padStart(2, "0");
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const secs = whole % 60;
  return hours >= 1 ? `${hours}:${two(minutes)}:${two(secs)}` : `${Math.floor(whole / 60)}:${two(secs)}`;
}

/** The "sev-" class of a severity that is one word of letters, digits, "-" or "_"; else none. */
export function severity_class(severity: unknown): string {
  return typeof severity === "string" && /^[A-Za-z0-9_-]+$/.test(severity) ? `sev-${severity}` : "";
}
