import { beforeAll, describe, expect, it } from "vitest";
import { set_page_language } from "../../src/i18n";
import { card_order, display_line, home_short, level_icon, type DisplayLine } from "../../src/prereq_lines";

beforeAll(() => set_page_language("en"));

describe("a check's message as the card shows it", () => {
  it.each<[string, string, string, string | null]>([
    ["venv", "existing venv /Users/ana/port/.venv", "the port's Python environment", "/Users/ana/port/.venv"],
    ["cmake", "cmake not found (macOS: brew install cmake)", "cmake not found; in Terminal: brew install cmake", null],
    ["ninja", "ninja not found (brew install ninja)", "ninja not found; in Terminal: brew install ninja", null],
    ["cmake", "cmake 3.16.3: 3.20 or newer needed", "cmake 3.16.3: version 3.20 or newer is needed", null],
    ["xcode-clt", "Xcode Command Line Tools not installed (xcode-select --install)", "not installed: Apple's installer brings the compiler and git", null],
    ["compiler", "no C/C++ compiler (cc)", "no C/C++ compiler: install the Command Line Tools", null],
    ["git", "git found", "found", null],
    ["git", "git not found in PATH", "not found (needed to fetch the toolkit)", null],
    ["rpcs3", "RPCS3 not found in /Applications", "not found: RPCS3 is needed to prepare your copy (its firmware and game files); install it", null],
    ["firmware", "pass --firmware DIR", "no firmware chosen: a dev_flash folder or a PS3UPDAT.PUP", null],
    [
      "firmware",
      "PS3 firmware not found: no dev_flash/sys in /Users/ana/fw (or its sys/external)",
      "not found: no dev_flash/sys in this folder (or its sys/external)",
      "/Users/ana/fw",
    ],
    ["firmware", "/fw/dev_flash: firmware 4.89 (tested: 4.91; modules differ)", "firmware 4.89 (tested: 4.91; the modules will differ)", "/fw/dev_flash"],
    ["firmware", '/fw/PS3UPDAT.PUP: firmware 4.91, extracted in the "pup" step', 'firmware 4.91, extracted in the "pup" step', "/fw/PS3UPDAT.PUP"],
    ["firmware", "/fw/X.PUP: no dev_flash packages in it", "no dev_flash packages in this file", "/fw/X.PUP"],
    ["toolkit", "/src/lanternix (patched)", "patched", "/src/lanternix"],
    ["toolkit", "/src/lanternix (patch not detected: abc)", "patch not detected: it may be ahead of this port", "/src/lanternix"],
    ["toolkit", "/src/other is not a lanternix checkout", "not a lanternix checkout", "/src/other"],
    ["game", "/Games/Q: not found", "not found", "/Games/Q"],
    ["host", "macOS 14.2 arm64", "macOS 14.2 on Apple silicon", null],
    ["host", "macOS 14.2 x86_64: only macOS on Apple Silicon is tested", "macOS 14.2 on x86_64: only Apple silicon is tested", null],
    ["out", "/Users/ana/out (writable, 120 GB free)", "writable, 120 GB free", "/Users/ana/out"],
    ["python", "/usr/bin/python3", "", "/usr/bin/python3"],
    ["python", "Python 3.12 at a place of its own", "Python 3.12 at a place of its own", null],
    ["python", "", "", null],
  ])("%s: %s", (name, message, detail, path) => {
    expect(display_line({ level: "ok", name, message })).toEqual({ level: "ok", name, detail, path });
  });

  it.each<[string, string, string | null]>([
    ["need ~40 GB, 120 GB free on /Volumes/Data", "needs about 40 GB; 120 GB free", "/Volumes/Data"],
    [
      "need ~2 GB (game data cloned, no copy), 1 GB free on /; the game needs ~3 GB free to boot",
      "needs about 2 GB; 1 GB free (the game data is cloned, not copied). The game needs about 3 GB free to boot.",
      "/",
    ],
    ["/Volumes/Data (5 GB free)", "5 GB free", "/Volumes/Data"],
    ["could not read the free space", "could not read the free space", null],
  ])("disk: %s", (message, detail, path) => {
    expect(display_line({ level: "fail", name: "disk", message })).toMatchObject({ detail, path });
  });

  it("only the disk check reads the disk form", () => {
    expect(display_line({ level: "ok", name: "out", message: "need ~40 GB, 120 GB free on /x" }).detail).toBe("need ~40 GB, 120 GB free on /x");
  });

  it("fills the details in the page language", () => {
    set_page_language("pt-BR");
    try {
      expect(display_line({ name: "git", message: "git found" }).detail).not.toBe("found");
    } finally {
      set_page_language("en");
    }
  });

  it("takes fields of the wrong type as empty", () => {
    expect(display_line({ level: 3, name: null, message: {} } as never)).toEqual({ level: "", name: "", detail: "", path: null });
  });
});

describe("the card's order, icons and home paths", () => {
  it("lists failures, then warnings, then the rest, each in report order", () => {
    const line = (level: string, name: string): DisplayLine => ({ level, name, detail: "", path: null });
    const lines = [line("ok", "a"), line("warn", "b"), line("fail", "c"), line("info", "d"), line("fail", "e"), line("warn", "f")];
    expect(card_order(lines).map((l) => l.name)).toEqual(["c", "e", "b", "f", "a", "d"]);
  });

  it.each([
    ["ok", "✓"],
    ["warn", "!"],
    ["fail", "✕"],
    ["info", "i"],
    ["optional", "–"],
    ["other", "·"],
    ["toString", "·"],
  ])("level %s shows %s", (level, icon) => {
    expect(level_icon(level)).toBe(icon);
  });

  it.each([
    ["/Users/ana/Library/x", "~/Library/x"],
    ["/Users/ana", "~"],
    ["/Users/", "/Users/"],
    ["/Volumes/Users/ana/x", "/Volumes/Users/ana/x"],
    ["/opt/homebrew", "/opt/homebrew"],
  ])("%s shows as %s", (path, shown) => {
    expect(home_short(path)).toBe(shown);
  });
});
