// Static checks over the page's sources: no markup writes, every text key
// used exists in both tables, and both tables agree on placeholders.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const ui = fileURLToPath(new URL("../..", import.meta.url));
const problems = [];

function files_under(dir, exts) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...files_under(path, exts));
    else if (exts.some((e) => name.endsWith(e))) out.push(path);
  }
  return out;
}

function table(file) {
  const text = readFileSync(join(ui, "src/texts", file), "utf8");
  const entries = new Map();
  for (const m of text.matchAll(/^ {2}("(?:[^"\\]|\\.)*"): ("(?:[^"\\]|\\.)*"),$/gm)) {
    const key = JSON.parse(m[1]);
    if (entries.has(key)) problems.push(`${file}: key ${key} given twice`);
    entries.set(key, JSON.parse(m[2]));
  }
  return entries;
}

const en = table("en.ts");
const pt = table("pt_br.ts");
const english_only = new Set(
  ["xcode-clt", "python", "cmake", "ninja", "git", "sdl2", "glslang", "spirv-cross", "rpcs3", "toolkit"].map((n) => `prereq.name.${n}`),
);

// Both tables hold the same placeholders per key.
const placeholders = (s) => [...s.matchAll(/\{[A-Za-z0-9_]+\}/g)].map((m) => m[0]).sort().join(",");
for (const [key, text] of pt) {
  if (!en.has(key)) problems.push(`pt_br.ts: ${key} is not in the English table`);
  else if (placeholders(text) !== placeholders(en.get(key))) problems.push(`pt_br.ts: ${key} has other placeholders than English`);
}
for (const key of en.keys()) {
  if (!pt.has(key) && !english_only.has(key)) problems.push(`pt_br.ts: ${key} is missing`);
}

function check_key(where, key) {
  if (!en.has(key)) problems.push(`${where}: key ${key} is not in the English table`);
  else if (!pt.has(key) && !english_only.has(key)) problems.push(`${where}: key ${key} is not in the Portuguese table`);
}

// No markup writes anywhere in the page's own sources.
const sources = [join(ui, "index.html"), ...files_under(join(ui, "src"), [".ts", ".js", ".mjs"])];
const markup_writes = /\b(innerHTML|outerHTML|insertAdjacentHTML|createContextualFragment|document\.write(ln)?)\b|\bDOMParser\b/;
for (const file of sources) {
  readFileSync(file, "utf8")
    .split("\n")
    .forEach((line, i) => {
      if (markup_writes.test(line)) problems.push(`${relative(ui, file)}:${i + 1}: markup write: ${line.trim()}`);
    });
}

// Keys in the markup, and the markup's initial texts equal the Portuguese table.
const html = readFileSync(join(ui, "index.html"), "utf8");
const decode = (s) =>
  s.replace(/&quot;/g, '"').replace(/&#x27;|&#39;/g, "'").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&");
for (const m of html.matchAll(/data-i18n(?:-placeholder|-title)?="([^"]+)"/g)) check_key("index.html", m[1]);
for (const m of html.matchAll(/<([a-z0-9]+)\b[^<>]*\sdata-i18n="([^"]+)"[^<>]*>([^<]*)<\/\1>/g)) {
  const [, , key, text] = m;
  const expected = pt.get(key) ?? en.get(key);
  if (expected !== undefined && decode(text) !== expected) problems.push(`index.html: ${key} does not hold its Portuguese text`);
}
// Applying the texts replaces an element's whole content, so a keyed element
// must hold text only: an icon inside it would be lost on a language switch.
for (const m of html.matchAll(/<([a-z0-9]+)\b[^<>]*\sdata-i18n="([^"]+)"[^<>]*>/g)) {
  const rest = html.slice(m.index + m[0].length);
  if (!rest.slice(rest.indexOf("<")).startsWith(`</${m[1]}>`)) problems.push(`index.html: ${m[2]} holds child elements`);
}
// Tooltips and placeholders start in Portuguese too.
for (const [attr, kind] of [["title", "tooltip"], ["placeholder", "placeholder"]]) {
  for (const m of html.matchAll(new RegExp(`<[^<>]*\\sdata-i18n-${attr}="([^"]+)"[^<>]*>`, "g"))) {
    const key = m[1];
    const expected = pt.get(key) ?? en.get(key);
    const value = m[0].match(new RegExp(`\\s${attr}="([^"]*)"`));
    if (expected !== undefined && (!value || decode(value[1]) !== expected)) problems.push(`index.html: ${key} is not the Portuguese ${kind}`);
  }
}

// Every link button holds an address the launcher's open_url accepts (its
// allow-list lives in the launcher's source).
const allowed = [...readFileSync(join(ui, "../src/core/open.cpp"), "utf8").matchAll(/= "(https:\/\/[^"]+)";/g)].map((m) => m[1]);
if (allowed.length !== 4) problems.push("src/core/open.cpp: the four allowed link prefixes were not found");
for (const m of html.matchAll(/\sdata-url="([^"]*)"/g)) {
  if (!allowed.some((prefix) => m[1].startsWith(prefix))) problems.push(`index.html: ${m[1]} is not a link the launcher opens`);
}

// Keys in the scripts: every literal passed to page_text, or stored in data-i18n by a script.
for (const file of files_under(join(ui, "src"), [".ts"])) {
  const text = readFileSync(file, "utf8");
  for (const m of text.matchAll(/page_text\(\s*"([^"]+)"/g)) check_key(relative(ui, file), m[1]);
  for (const m of text.matchAll(/(?:key|i18n)\s*=\s*"([a-z]+\.[A-Za-z0-9.\-]+)"/g)) check_key(relative(ui, file), m[1]);
  for (const m of text.matchAll(/\?\s*"([a-z]+\.[A-Za-z0-9.\-]+)"\s*:\s*"([a-z]+\.[A-Za-z0-9.\-]+)"/g)) {
    check_key(relative(ui, file), m[1]);
    check_key(relative(ui, file), m[2]);
  }
}

// Nothing newer than the oldest web view the launcher runs in, Safari 14's WebKit
// (macOS 11). The build lowers newer syntax for it; these it cannot lower: library
// calls that throw there, and style features that are ignored or void a whole rule.
const newer_script = [
  [/\bObject\.hasOwn\b/, "Object.hasOwn (Safari 15.4)"],
  [/\.at\(/, "the .at() method (Safari 15.4)"],
  [/\.findLast(Index)?\(/, "findLast (Safari 15.4)"],
  [/\bstructuredClone\b/, "structuredClone (Safari 15.4)"],
  [/\brandomUUID\b/, "crypto.randomUUID (Safari 15.4)"],
  [/\.(toSorted|toReversed|toSpliced)\(/, "copying array methods (Safari 16)"],
  [/\b(Object|Map)\.groupBy\b/, "groupBy (Safari 17.4)"],
  [/\bPromise\.withResolvers\b/, "Promise.withResolvers (Safari 17.4)"],
  [/\bArray\.fromAsync\b/, "Array.fromAsync (Safari 16.4)"],
  [/\bAbortSignal\.(timeout|any)\b/, "AbortSignal.timeout/any (Safari 16)"],
  [/\b(WeakRef|FinalizationRegistry)\b/, "weak references (Safari 14.1)"],
  [/\bIntl\.(Segmenter|ListFormat)\b/, "Intl.Segmenter/ListFormat (Safari 14.1)"],
  [/\brequestIdleCallback\b/, "requestIdleCallback (no Safari)"],
  [/\.checkVisibility\(/, "checkVisibility (Safari 17.4)"],
  [/\.showPicker\(/, "showPicker (Safari 16)"],
  [/\(\?<[=!]/, "look-behind in a regular expression (Safari 16.4)"],
];
const newer_style = [
  [/:has\(/, ":has() (Safari 15.4)"],
  [/\baccent-color\s*:/, "accent-color (Safari 15.4)"],
  [/\boverflow-wrap\s*:\s*anywhere\b/, "overflow-wrap: anywhere (Safari 15.4)"],
  [/(^|[;{\s])aspect-ratio\s*:/, "aspect-ratio (Safari 15)"],
  [/@layer\b/, "cascade layers (Safari 15.4)"],
  [/@container\b/, "container queries (Safari 16)"],
  [/@property\b/, "@property (Safari 16.4)"],
  [/\bcolor-mix\(/, "color-mix() (Safari 16.2)"],
  [/\d(dvh|svh|lvh|dvw|svw|lvw)\b/, "dynamic viewport units (Safari 15.4)"],
  [/(^|[;{\s])(translate|rotate|scale)\s*:/, "individual transform properties (Safari 14.1)"],
  [/\btext-wrap\s*:/, "text-wrap (Safari 17.4)"],
  [/(^|[;{\s])inset\s*:/, "the inset shorthand (Safari 14.1; the build writes it out for the style sheet it ships)"],
];
const dist = join(ui, "dist");
const built = (ext) => {
  try {
    return files_under(join(dist, "assets"), [ext]);
  } catch {
    problems.push("ui/dist is missing: build the page first (npm run build)");
    return [];
  }
};
const strip_comments = (text) => text.replace(/\/\*[\s\S]*?\*\//g, "");
const scan = (files, patterns, { keep_inset = false } = {}) => {
  for (const file of files) {
    const text = strip_comments(readFileSync(file, "utf8"));
    for (const [pattern, what] of patterns) {
      if (keep_inset && what.startsWith("the inset")) continue;
      const m = pattern.exec(text);
      if (m) problems.push(`${relative(ui, file)}: ${what} in "${text.slice(Math.max(0, m.index - 30), m.index + 30).replace(/\s+/g, " ")}"`);
    }
  }
};
/** Selectors of a list, split at its top-level commas. */
const selector_list = (prelude) => {
  const selectors = [""];
  let depth = 0;
  for (const c of prelude) {
    depth += c === "(" ? 1 : c === ")" ? -1 : 0;
    if (c === "," && depth === 0) selectors.push("");
    else selectors[selectors.length - 1] += c;
  }
  return selectors.map((s) => s.trim());
};
// :focus-visible (Safari 15.4) voids there the whole rule that names it. It may
// stand only in a rule whose every selector names it, which that web view drops
// alone, with a rule for :focus beside it where the focus must show there too.
const scan_focus_visible = (files) => {
  for (const file of files) {
    const text = strip_comments(readFileSync(file, "utf8"));
    for (const m of text.matchAll(/[^{}]+(?=\{)/g)) {
      const selectors = selector_list(m[0]);
      if (!m[0].includes(":focus-visible") || selectors.every((s) => s.includes(":focus-visible"))) continue;
      problems.push(`${relative(ui, file)}: :focus-visible (Safari 15.4) beside other selectors in "${m[0].trim().replace(/\s+/g, " ")}"`);
    }
  }
};
// The sources (where a fault is found) and what the build ships (what really runs).
scan(files_under(join(ui, "src"), [".ts"]), newer_script);
scan(built(".js"), newer_script);
scan(files_under(join(ui, "src"), [".css"]), newer_style, { keep_inset: true });
scan(built(".css"), newer_style);
scan([join(ui, "index.html")], newer_style, { keep_inset: true });
scan_focus_visible([...files_under(join(ui, "src"), [".css"]), ...built(".css"), join(ui, "index.html")]);

if (problems.length) {
  for (const p of problems) console.error(p);
  console.error(`static checks: ${problems.length} problem(s)`);
  process.exit(1);
}
console.log(`static checks: ${sources.length} files, ${en.size} English and ${pt.size} Portuguese keys: ok`);
