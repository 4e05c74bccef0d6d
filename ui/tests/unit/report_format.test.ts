import { describe, expect, test } from "vitest";
import { duration_text, session_date, severity_class } from "../../src/report_format";

describe("report texts", () => {
  test("durations", () => {
    const cases: [number | null, string][] = [
      [59.6, "1:00"], [3725, "1:02:05"], [null, "-"], [0, "0:00"], [5.5, "0:06"], [3599.4, "59:59"], [36000, "10:00:00"],
    ];
    for (const [seconds, text] of cases) expect(duration_text(seconds)).toBe(text);
  });

  test("session dates from ids", () => {
    expect(session_date("20250301-142611", "en")).toBe(
      new Date(Date.UTC(2025, 2, 1, 14, 26, 11)).toLocaleString("en", {
        year: "numeric", month: "short", day: "numeric", hour: "numeric", minute: "2-digit",
      }),
    );
    expect(session_date("20250301-142611-2", "en")).toContain("2025");
    for (const id of ["old-report", "2025031-142611", ""]) expect(session_date(id, "en")).toBe(id);
  });

  test("severity classes", () => {
    expect(severity_class("error")).toBe("sev-error");
    expect(severity_class("warn_2-x")).toBe("sev-warn_2-x");
    for (const bad of ["", "two words", "x\"y", "<b>", 3, null]) expect(severity_class(bad)).toBe("");
  });
});
