// Prerequisites card: the launcher's report in the page language, and the
// fixes it can make (Apple's installer, a Homebrew install with live output).
import { ask, error_text, fire, invoke, listen } from "../bridge";
import { by_id, element, set_text, show } from "../dom";
import { lookup, page_language, page_text, show_message, table_text } from "../i18n";
import { page } from "../state";
import { card_order, display_line, home_short, level_icon, type DisplayLine } from "../prereq_lines";
import type { Prereqs } from "../records";
import { keyboard_focus_in, pass_focus } from "../focus";

const recheck_ms = 15000;
const rpcs3_download = "https://rpcs3.net/download";
const rpcs3_quickstart = "https://rpcs3.net/quickstart";

let report: Partial<Prereqs> | null = null;
let install_running = false;
let recheck_timer: number | null = null;
let check_counter = 0;
let checks_waiting = 0;

/** The latest report's verdict, or null before a report arrived. */
export function prereqs_ok(): boolean | null {
  return report && typeof report.ok === "boolean" ? report.ok : null;
}

/** Runs the launcher's checks; only the answer of the newest check is taken. */
export async function check_prereqs(): Promise<void> {
  const msg = by_id("prereq-msg");
  show_message(msg, table_text("prereq.checking"));
  const mine = ++check_counter;
  let answer: Partial<Prereqs>;
  checks_waiting += 1;
  try {
    answer = (await invoke("check_prereqs")) ?? {};
  } catch {
    // The card keeps the previous report and the message its "Checking…".
    return;
  } finally {
    checks_waiting -= 1;
  }
  if (mine !== check_counter) return;
  report = answer;
  const error = typeof answer.error === "string" ? answer.error : "";
  show_message(msg, error && answer.supported === true ? table_text("prereq.error", { e: error }) : "");
  draw_prereqs();
  if (recheck_timer !== null && answer.clt === true) {
    clearInterval(recheck_timer);
    recheck_timer = null;
  }
}

function host_supported(): boolean {
  if (page.status) return page.status.hostSupported === true;
  if (report) return report.supported === true;
  return true;
}

function missing_packages(): string[] {
  return Array.isArray(report?.brewMissing) ? report.brewMissing.filter((p) => typeof p === "string") : [];
}

/** A check name's text, or the raw name when the tables have none. */
function check_title(name: string): string {
  const key = `prereq.name.${name}`;
  return lookup(page_language(), key) === key ? name : page_text(key);
}

function action_button(key: string, run: () => void): HTMLButtonElement {
  const button = element("button", "small", page_text(key));
  button.addEventListener("click", run);
  return button;
}

function check_item(line: DisplayLine): HTMLLIElement {
  const li = element("li", `check check-${line.level}`);
  const body = element("div", "check-body");
  body.append(element("strong", "check-title", check_title(line.name)));
  if (line.detail) body.append(element("span", "check-detail", line.detail));
  if (line.path !== null) {
    const path = element("code", "check-path", home_short(line.path));
    path.title = line.path;
    body.append(path);
  }
  if (line.level === "fail") {
    const hints: Record<string, string> = {
      rpcs3: "prereq.hint.rpcs3",
      firmware: "prereq.hint.firmware",
      "xcode-clt": "prereq.hint.clt",
      disk: "prereq.hint.disk",
    };
    if (Object.prototype.hasOwnProperty.call(hints, line.name)) body.append(element("p", "check-hint", page_text(hints[line.name])));
    const actions = element("div", "check-actions");
    if (line.name === "xcode-clt") actions.append(action_button("prereq.installClt", () => void install_clt()));
    if (line.name === "rpcs3") actions.append(action_button("prereq.getRpcs3", () => fire("open_url", { url: rpcs3_download })));
    if (line.name === "firmware") actions.append(action_button("prereq.howFirmware", () => fire("open_url", { url: rpcs3_quickstart })));
    if (actions.childElementCount > 0) body.append(actions);
  }
  li.append(element("span", "check-ico", level_icon(line.level)), body);
  return li;
}

/**
 * Draws the card from the latest report. A Homebrew install takes the keyboard's
 * focus from the fix button to its Cancel; after it, and when a new report drops
 * a focused button, the focus goes to the fix button or "Check again".
 */
export function draw_prereqs(): void {
  const held = keyboard_focus_in(by_id("card-prereqs"));
  draw_card();
  pass_focus(held, install_running ? [by_id("setup-cancel")] : [by_id("prereq-fix"), by_id("prereq-recheck")]);
}

function draw_card(): void {
  const list = by_id("prereqs");
  list.replaceChildren();
  const supported = host_supported();
  show(by_id("install-unsupported"), !supported);
  for (const id of ["card-prereqs", "card-game", "card-run"]) by_id(id).classList.toggle("disabled", !supported);
  show(by_id("setup-cancel"), install_running);

  const summary = by_id("prereq-summary");
  const fix = by_id<HTMLButtonElement>("prereq-fix");
  const brew_notice = by_id("prereq-brew-missing");
  if (!report || report.supported !== true) {
    summary.className = "pill";
    set_text(summary, "");
    show(fix, false);
    show(brew_notice, false);
    by_id("card-prereqs").classList.remove("done");
    return;
  }

  const checks = Array.isArray(report.checks) ? report.checks : [];
  const lines = card_order(checks.map((c) => display_line(c ?? {})));
  for (const line of lines) list.append(check_item(line));

  const failing = lines.filter((l) => l.level === "fail").length;
  const warnings = lines.filter((l) => l.level === "warn").length;
  const ok = report.ok === true;
  const bad = failing > 0 || (!ok && warnings === 0);
  summary.className = bad ? "pill bad" : warnings > 0 ? "pill warn" : "pill";
  let text: string;
  if (failing > 0) text = page_text("prereq.missingN", { n: failing });
  else if (!ok) text = page_text("prereq.missingN", { n: 1 });
  else if (warnings === 0) text = page_text("prereq.allOk");
  else if (warnings === 1) text = page_text("prereq.readyWarning");
  else text = page_text("prereq.readyWarnings", { n: warnings });
  set_text(summary, text);
  by_id("card-prereqs").classList.toggle("done", ok);

  const packages = missing_packages();
  const has_brew = Boolean(report.homebrew);
  show(fix, report.clt === false || (packages.length > 0 && has_brew));
  fix.disabled = install_running;
  set_text(fix, report.clt === false ? page_text("prereq.installClt") : page_text("prereq.fixBrew", { pkgs: packages.join(" ") }));
  show(brew_notice, packages.length > 0 && !has_brew);
}

/** Starts Apple's installer, then checks every 15 s until the tools are there. */
async function install_clt(): Promise<void> {
  const go_on = await ask(page_text("prereq.askClt"), { title: page_text("prereq.installClt"), kind: "info" }).catch(() => false);
  if (!go_on) return;
  const msg = by_id("prereq-msg");
  try {
    await invoke("install_clt");
  } catch (e) {
    show_message(msg, error_text(e));
    return;
  }
  show_message(msg, table_text("prereq.cltStarted"));
  if (recheck_timer === null) recheck_timer = window.setInterval(recheck_unless_waiting, recheck_ms);
}

/** The timer's re-check: none while an earlier check still waits for its answer. */
function recheck_unless_waiting(): void {
  if (checks_waiting === 0) void check_prereqs();
}

async function install_brew(): Promise<void> {
  if (!report) return;
  if (report.clt === false) return install_clt();
  const packages = missing_packages();
  if (!report.homebrew || packages.length === 0) return;
  const pkgs = packages.join(" ");
  const go_on = await ask(page_text("prereq.askBrew", { pkgs }), { title: page_text("prereq.fix"), kind: "info" }).catch(() => false);
  if (!go_on) return;
  const log = by_id("setup-log");
  log.replaceChildren();
  show(log, true);
  const msg = by_id("prereq-msg");
  try {
    await invoke("install_brew", { packages });
    install_running = true;
    show_message(msg, table_text("prereq.brewRunning"));
  } catch (e) {
    show_message(msg, error_text(e));
  }
  draw_prereqs();
}

/** Copies a text to the clipboard; a refusal of the web view is not the user's concern. */
export function copy_to_clipboard(text: string): void {
  navigator.clipboard?.writeText(text).catch(() => undefined);
}

/** Wires the card's buttons (done while the module loads). */
export function wire_prereqs(): void {
  by_id("prereq-fix").addEventListener("click", () => void install_brew());
  by_id("prereq-recheck").addEventListener("click", () => void check_prereqs());
  by_id("setup-cancel").addEventListener("click", () => fire("cancel_setup"));
  by_id("copy-brew").addEventListener("click", () => {
    copy_to_clipboard(by_id("prereq-brew-missing").querySelector("code")?.textContent ?? "");
  });
}

/** Registers the "setup-line" and "setup-exit" handlers (done while the module loads). */
export function listen_setup(): void {
  listen("setup-line", (line) => {
    const log = by_id("setup-log");
    show(log, true);
    log.append(document.createTextNode(`${line}\n`));
    log.scrollTop = log.scrollHeight;
  });
  listen("setup-exit", (code) => {
    install_running = false;
    show_message(by_id("prereq-msg"), code === 0 ? table_text("prereq.brewDone") : table_text("prereq.brewFailed", { code }));
    draw_prereqs();
    void check_prereqs();
  });
}
