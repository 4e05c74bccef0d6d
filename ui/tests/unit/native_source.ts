// Reading the launcher's C++ sources, for the tests that hold the page's
// records and command map against them.
import { readFileSync } from "node:fs";

export const native_root = new URL("../../../src/", import.meta.url);

/** A file under the launcher's src/, by its path there. */
export const native_source = (path: string): string => readFileSync(new URL(path, native_root), "utf8");

/** The text from the first "{" at or after `from` to the brace that closes it. */
export function braced(text: string, from: number): string {
  const open = text.indexOf("{", from);
  let depth = 0;
  for (let i = open; i >= 0 && i < text.length; i++) {
    if (text[i] === "{") depth++;
    else if (text[i] === "}" && --depth === 0) return text.slice(open, i + 1);
  }
  throw new Error(`no closed braces after offset ${from}`);
}
