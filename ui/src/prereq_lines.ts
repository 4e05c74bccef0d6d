// Turns the launcher's prerequisite checks into display lines in the page
// language: the check's own message matched against the known forms.
import { page_text } from "./i18n";
import type { CheckItem } from "./records";

export interface DisplayLine {
  level: string;
  name: string;
  detail: string;
  path: string | null;
}

type Detail = (m: RegExpExecArray) => string;

interface Rule {
  pattern: RegExp;
  detail: Detail;
  /** The match group holding a path, or 0 for none. */
  path: number;
}

const text = (key: string, groups: Record<string, number> = {}): Detail => (m) => {
  const values: Record<string, string> = {};
  for (const name of Object.keys(groups)) values[name] = m[groups[name]];
  return page_text(key, values);
};

const rules: readonly Rule[] = [
  { pattern: /^existing venv (.+)$/, detail: text("prereq.msg.venvExisting"), path: 1 },
  {
    pattern: /^(.+?) not found \((?:macOS: )?(brew install [^)]+)\)$/,
    detail: text("prereq.msg.notFoundBrew", { what: 1, cmd: 2 }),
    path: 0,
  },
  { pattern: /^(.+): 3\.20 or newer needed$/, detail: text("prereq.msg.cmakeOld", { v: 1 }), path: 0 },
  { pattern: /^Xcode Command Line Tools not installed/, detail: text("prereq.msg.cltMissing"), path: 0 },
  { pattern: /^no C\/C\+\+ compiler/, detail: text("prereq.msg.noCompiler"), path: 0 },
  { pattern: /^git found$/, detail: text("prereq.msg.found"), path: 0 },
  { pattern: /^git not found/, detail: text("prereq.msg.gitMissing"), path: 0 },
  { pattern: /^RPCS3 not found/, detail: text("prereq.msg.rpcs3Missing"), path: 0 },
  { pattern: /^pass --firmware/, detail: text("prereq.msg.firmwareNone"), path: 0 },
  {
    pattern: /^PS3 firmware not found: no (.+) in (.+) \(or its sys\/external\)$/,
    detail: text("prereq.msg.firmwareNotIn", { files: 1 }),
    path: 2,
  },
  {
    pattern: /^(.+): firmware (\S+) \(tested: ([^;]+);.*\)$/,
    detail: text("prereq.msg.firmwareOther", { v: 2, tested: 3 }),
    path: 1,
  },
  { pattern: /^(.+): firmware (\S+), extracted in the "pup" step$/, detail: text("prereq.msg.firmwarePup", { v: 2 }), path: 1 },
  { pattern: /^(.+): no dev_flash packages in it$/, detail: text("prereq.msg.firmwareEmpty"), path: 1 },
  { pattern: /^(.+) \(patched\)$/, detail: text("prereq.msg.toolkitPatched"), path: 1 },
  { pattern: /^(.+) \(patch not detected: .*\)$/, detail: text("prereq.msg.toolkitAhead"), path: 1 },
  { pattern: /^(.+) is not a lanternix checkout$/, detail: text("prereq.msg.toolkitNot"), path: 1 },
  { pattern: /^(\/.+): not found$/, detail: text("prereq.msg.notFoundAt"), path: 1 },
  { pattern: /^macOS (\S+) arm64$/, detail: text("prereq.msg.hostOk", { v: 1 }), path: 0 },
  {
    pattern: /^macOS (\S*) (\S+): only macOS on Apple Silicon is tested$/,
    detail: text("prereq.msg.hostUntested", { v: 1, arch: 2 }),
    path: 0,
  },
  { pattern: /^(\/\S.*?) \(([^()]+)\)$/, detail: (m) => m[2], path: 1 },
  { pattern: /^(\/\S.*)$/, detail: () => "", path: 1 },
];

const disk_form = /^need ~(.+?)( \(game data cloned, no copy\))?, (.+?) free on (.+?)(; the game needs ~3 GB free to boot)?$/;

/** The detail and path of one check's message. */
function detail_of(name: string, message: string): { detail: string; path: string | null } {
  if (name === "disk") {
    const m = disk_form.exec(message);
    if (m) {
      let detail = page_text("prereq.msg.diskNeedFree", { need: m[1], free: m[3] });
      if (m[2] !== undefined) detail += ` ${page_text("prereq.msg.diskCloned")}`;
      if (m[5] !== undefined) detail += `. ${page_text("prereq.msg.diskBoot")}`;
      return { detail, path: m[4] };
    }
  }
  for (const rule of rules) {
    const m = rule.pattern.exec(message);
    if (m) return { detail: rule.detail(m), path: rule.path ? m[rule.path] : null };
  }
  return { detail: message, path: null };
}

/** One check as the card shows it; a member the item lacks reads as empty. */
export function display_line(item: Partial<CheckItem>): DisplayLine {
  const level = typeof item.level === "string" ? item.level : "";
  const name = typeof item.name === "string" ? item.name : "";
  const message = typeof item.message === "string" ? item.message : "";
  return { level, name, ...detail_of(name, message) };
}

/** Failing lines first, then warnings, then the rest, each group in report order. */
export function card_order(lines: readonly DisplayLine[]): DisplayLine[] {
  const rank = (l: DisplayLine) => (l.level === "fail" ? 0 : l.level === "warn" ? 1 : 2);
  return [0, 1, 2].flatMap((r) => lines.filter((l) => rank(l) === r));
}

/** A path under a user's home folder with "/Users/NAME" shown as "~". */
export function home_short(path: string): string {
  const m = /^\/Users\/[^/]+(\/.*)?$/.exec(path);
  return m ? `~${m[1] ?? ""}` : path;
}

const level_icons: Readonly<Record<string, string>> = { ok: "✓", warn: "!", fail: "✕", info: "i", optional: "–" };

/** The mark shown before a check of this level (also on the rebuild screen). */
export function level_icon(level: string): string {
  return Object.prototype.hasOwnProperty.call(level_icons, level) ? level_icons[level] : "·";
}
