import { describe, expect, it } from "vitest";
import { line_class, max_lines, shown_lines } from "../../src/screens/game_log";

describe("line_class", () => {
  it.each([
    ["[gpu] shader compile error", "l-err"],
    ["FATAL: out of memory", "l-err"],
    ["Assertion failed at spu.cpp:12", "l-err"],
    ["panic!", "l-err"],
    ["(crashed)", "l-err"],
    ["texture missing: 0xdeadbeef", "l-warn"],
    ["Warning: slow frame", "l-warn"],
    ["sys_fs stub called", "l-warn"],
    ["UNIMPLEMENTED syscall 0x31", "l-warn"],
    ["warning and error together", "l-err"],
    ["3 errors reported", ""],
    ["no_error flag", ""],
    ["error_count=0", ""],
    ["failsafe mode", ""],
    ["warnings: 0", ""],
    ["2error", ""],
    ["éerror is not ASCII-bound", "l-err"],
    ["plain line", ""],
  ])("%s → %s", (line, cls) => {
    expect(line_class(line)).toBe(cls);
  });
});

describe("shown_lines", () => {
  const text = "one\nTwo error\nthree warn\nfour\n";

  it("drops the empty piece after the last line feed, keeps inner empty lines", () => {
    expect(shown_lines(text, "", false)).toEqual(["one", "Two error", "three warn", "four"]);
    expect(shown_lines("a\n\nb", "", false)).toEqual(["a", "", "b"]);
  });

  it("filters by text, ignoring case, and by class", () => {
    expect(shown_lines(text, "O", false)).toEqual(["one", "Two error", "four"]);
    expect(shown_lines(text, "o", true)).toEqual(["Two error"]);
    expect(shown_lines(text, "", true)).toEqual(["Two error", "three warn"]);
    expect(shown_lines(text, "nothing", false)).toEqual([]);
  });

  it("takes a filter literally, pattern characters and all", () => {
    const lines = "a.b\naxb\n$& {code}\n(x|y)\n";
    expect(shown_lines(lines, "a.b", false)).toEqual(["a.b"]);
    expect(shown_lines(lines, "$&", false)).toEqual(["$& {code}"]);
    expect(shown_lines(lines, "(x|y)", false)).toEqual(["(x|y)"]);
  });

  it("keeps only the last lines past the bound", () => {
    const many = Array.from({ length: max_lines + 5 }, (_, i) => `line ${i}`).join("\n");
    const lines = shown_lines(many, "", false);
    expect(lines).toHaveLength(max_lines);
    expect(lines[0]).toBe("line 5");
    expect(lines.at(-1)).toBe(`line ${max_lines + 4}`);
  });
});
