// Size and date texts shared by every screen.
import { page_language } from "./i18n";

const units = ["B", "KB", "MB", "GB"];

/** A byte count in B, KB, MB or GB: one decimal below 10 (not for bytes), always a "." point. */
export function size_text(bytes: number): string {
  let n = bytes;
  let unit = 0;
  while (n >= 1024 && unit < units.length - 1) {
    n /= 1024;
    unit += 1;
  }
  const number = unit > 0 && n < 10 ? n.toFixed(1) : Math.round(n).toFixed(0);
  return `${number} ${units[unit]}`;
}

/** Unix seconds as local date and time text in the page language. */
export function date_text(unix_seconds: number): string {
  return new Date(unix_seconds * 1000).toLocaleString(page_language());
}

/** A date text from the launcher (such as an install's build time) as local text; unreadable text stays. */
export function date_text_of(text: string): string {
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? text : new Date(ms).toLocaleString(page_language());
}
