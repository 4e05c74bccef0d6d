import { beforeAll, describe, expect, it } from "vitest";
import {
  compare_pill,
  detail_line,
  export_file_name,
  keep_count,
  saves_date_text,
  saves_size_text,
  trophy_date_text,
  trophy_order,
} from "../../src/saves_format";

beforeAll(() => {
  // Local dates are read in UTC here, so the tables hold fixed texts.
  process.env.TZ = "UTC";
});

describe("saves_size_text", () => {
  it.each([
    [0, "1 KB"],
    [1, "1 KB"],
    [511, "1 KB"],
    [1536, "2 KB"],
    [10 * 1024, "10 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [1.25 * 1048576, "1.3 MB"],
    [3 * 1024 * 1048576, "3072.0 MB"],
  ])("%d bytes show as %s", (bytes, text) => {
    expect(saves_size_text(bytes)).toBe(text);
  });
});

describe("saves_date_text", () => {
  it.each([
    [0, "en", ""],
    [0, "pt-BR", ""],
    [1700000000, "en", "11/14/2023, 10:13:20 PM"],
    [1700000000, "pt-BR", "14/11/2023, 22:13:20"],
  ] as const)("%d in %s shows as %j", (seconds, language, text) => {
    expect(saves_date_text(seconds, language)).toBe(text);
  });
});

describe("trophy_date_text", () => {
  it.each([
    [1700000000, "en", "11/14/2023, 10:13:20 PM"],
    [1700000000, "pt-BR", "14/11/2023, 22:13:20"],
  ] as const)("%d in %s shows as %j", (seconds, language, text) => {
    expect(trophy_date_text(seconds, language)).toBe(text);
  });
});

describe("compare_pill", () => {
  const only = { key: "saves.only", classes: "pill warn" };
  const same = { key: "saves.same", classes: "pill" };
  const newer = { key: "saves.newer", classes: "pill accent" };
  const older = { key: "saves.older", classes: "pill muted-pill" };
  it.each([
    ["no twin", { modified: 5, stateHash: "a" }, undefined, only],
    ["equal hashes, slot older", { modified: 1, stateHash: "a" }, { modified: 9, stateHash: "a" }, same],
    ["equal hashes, slot newer", { modified: 9, stateHash: "a" }, { modified: 1, stateHash: "a" }, same],
    ["different hashes, newer", { modified: 9, stateHash: "a" }, { modified: 1, stateHash: "b" }, newer],
    ["different hashes, older", { modified: 1, stateHash: "a" }, { modified: 9, stateHash: "b" }, older],
    ["no hash on either side, equal times", { modified: 4, stateHash: null }, { modified: 4, stateHash: null }, newer],
    ["no hash on either side, older", { modified: 3, stateHash: null }, { modified: 4, stateHash: null }, older],
    ["hash on one side only", { modified: 3, stateHash: "a" }, { modified: 4, stateHash: null }, older],
    ["empty hashes do not count as equal", { modified: 3, stateHash: "" }, { modified: 4, stateHash: "" }, older],
    ["hash key absent", { modified: 4 }, { modified: 4 }, newer],
  ])("%s", (_name, slot, other, pill) => {
    expect(compare_pill(slot, other)).toEqual(pill);
  });
});

describe("keep_count", () => {
  it.each([
    ["10", 10],
    ["150", 100],
    ["100", 100],
    ["-3", 0],
    ["", 0],
    ["  ", 0],
    ["abc", 0],
    ["2.5", 3],
    ["7.4", 7],
    ["1e3", 100],
  ])("%j keeps %d", (text, count) => {
    expect(keep_count(text)).toBe(count);
  });
});

describe("export_file_name", () => {
  it.each([
    ["2026-12-13T06:00:00Z", "quorvane2-saves-2026-12-13.zip"],
    // The UTC date, not the local one.
    ["2026-12-31T23:59:59-03:00", "quorvane2-saves-2027-01-01.zip"],
    ["2026-01-02T00:30:00+05:00", "quorvane2-saves-2026-01-01.zip"],
  ])("at %s proposes %s", (when, name) => {
    expect(export_file_name(new Date(when))).toBe(name);
  });
});

describe("detail_line", () => {
  it.each([
    ["", ""],
    ["Chapter 3", "Chapter 3"],
    ["Chapter 3\n\nLevel 2\n", "Chapter 3 · Level 2"],
    ["a\r\n \r\nb", "a · b"],
  ])("%j joins as %j", (detail, line) => {
    expect(detail_line(detail)).toBe(line);
  });
});

describe("trophy_order", () => {
  it("puts unlocked trophies first, each group by id", () => {
    const list = [
      { id: 3, unlockedAt: 0 },
      { id: 10, unlockedAt: 5 },
      { id: 1, unlockedAt: 0 },
      { id: 2, unlockedAt: 9 },
      { id: 0, unlockedAt: 0 },
    ];
    expect(trophy_order(list).map((t) => t.id)).toEqual([2, 10, 0, 1, 3]);
    expect(list[0].id).toBe(3);
  });
});
