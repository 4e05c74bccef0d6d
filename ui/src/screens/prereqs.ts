// Prerequisites card and the package install's output.
import { invoke, error_text, listen } from "../bridge";
import { by_id, element, set_text, show } from "../dom";
import { page_text, lookup, page_language } from "../i18n";
import { has_own } from "../objects";

interface CheckItem {
  level?: string;
  name?: string;
  message?: string;
}

let items: CheckItem[] | null = null;
let report_ok: boolean | null = null;
let checking = false;

/** Runs `check_prereqs` and draws the card. */
export async function check_prereqs(): Promise<void> {
  checking = true;
  draw_prereqs();
  try {
    const answer = await invoke<{ checks?: CheckItem[]; ok?: boolean }>("check_prereqs");
    items = answer?.checks ?? [];
    report_ok = typeof answer?.ok === "boolean" ? answer.ok : null;
    set_text(by_id("prereq-msg"), "");
  } catch (e) {
    items = null;
    report_ok = null;
    set_text(by_id("prereq-msg"), page_text("prereq.error", { e: error_text(e) }));
  }
  checking = false;
  draw_prereqs();
}

const level_icons: Readonly<Record<string, string>> = { ok: "✓", warn: "!", fail: "✕", info: "i", optional: "–" };

/** The mark shown before a check line of this level. */
function level_icon(level: string): string {
  return has_own(level_icons, level) ? level_icons[level] : "·";
}

/** The latest report's verdict, or null before a report arrived. */
export function prereqs_ok(): boolean | null {
  return report_ok;
}

/** A check's display name, or its own name when no text exists. */
export function check_name(name: string): string {
  const key = `prereq.name.${name}`;
  return lookup(page_language(), key) === key ? name : page_text(key);
}

/** Draws the card from the last answer. */
export function draw_prereqs(): void {
  const summary = by_id("prereq-summary");
  const list = by_id("prereqs");
  list.replaceChildren();
  if (checking) {
    set_text(summary, page_text("prereq.checking"));
    return;
  }
  if (!items) {
    set_text(summary, "");
    return;
  }
  const missing = items.filter((i) => i.level === "fail").length;
  summary.className = missing ? "pill bad" : "pill";
  set_text(summary, missing ? page_text("prereq.missingN", { n: missing }) : page_text("prereq.allOk"));
  for (const item of items) {
    const level = item.level ?? "info";
    const li = element("li", `check check-${level}`);
    const body = element("div", "check-body");
    body.append(element("span", "check-title", check_name(item.name ?? "")));
    if (item.message) body.append(element("span", "check-detail", item.message));
    li.append(element("span", "check-ico", level_icon(level)), body);
    list.append(li);
  }
}

/** Registers the "setup-line" and "setup-exit" handlers (done while the module loads). */
export function listen_setup(): void {
  listen<string>("setup-line", (line) => {
    const log = by_id("setup-log");
    show(log, true);
    log.append(document.createTextNode(`${line}\n`));
  });
  listen<number>("setup-exit", (code) => {
    show(by_id("setup-cancel"), false);
    set_text(by_id("prereq-msg"), code === 0 ? page_text("prereq.brewDone") : page_text("prereq.brewFailed", { code }));
    void check_prereqs();
  });
}
