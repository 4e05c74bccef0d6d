// The launcher's own updates: the Advanced ▸ Updates card and the home view's
// notice bar, drawn together from the last check_updates answer.
import { error_text, invoke, listen } from "../bridge";
import { by_id, element, set_progress, show, set_text } from "../dom";
import { size_text } from "../format";
import { page_text } from "../i18n";
import type { UpdateInfo, UpdateProgress } from "../records";
import { keyboard_focus_in, pass_focus } from "../focus";

export interface UpdateWiring {
  can_rebuild: () => boolean;
  rebuild: () => void;
  busy_reason: () => "game" | "rebuild" | null;
  auto_check: () => boolean;
  set_auto_check: (on: boolean) => void;
}

interface Install {
  state: "idle" | "running" | "done" | "failed";
  version: string | null;
  progress: UpdateProgress | null;
  error: string;
}

const BLOCKERS = ["game", "rebuild", "dmg", "translocated", "dev", "platform"];
const NOTES_LIMIT = 1500;

// Until start-up wires the card: no rebuild possible, nothing busy, automatic checks on.
let hooks: UpdateWiring = {
  can_rebuild: () => false,
  rebuild: () => undefined,
  busy_reason: () => null,
  auto_check: () => true,
  set_auto_check: () => undefined,
};
let info: UpdateInfo | null = null;
let online_done = false;
let checking = false;
const install: Install = { state: "idle", version: null, progress: null, error: "" };

/** A failure text as the user reads it: "blocked:" and a known code becomes its sentence. */
export function translate_failure(text: string): string {
  const match = /^blocked:(\w+)$/.exec(text);
  if (match && BLOCKERS.includes(match[1])) return page_text(`update.blocked.${match[1]}`);
  return text;
}

function blocker_text(code: string): string {
  return page_text(BLOCKERS.includes(code) ? `update.blocked.${code}` : "update.blocked.platform");
}

/** Wires the buttons and the "update-progress" handler (start-up). */
export function wire_update_card(w: UpdateWiring): void {
  hooks = w;
  const auto = by_id<HTMLInputElement>("update-auto");
  auto.onchange = () => {
    hooks.set_auto_check(auto.checked);
    if (auto.checked && !online_done) void check(true);
  };
  by_id("update-check").onclick = () => void check(true);
  for (const prefix of ["update", "home-update"]) {
    by_id(`${prefix}-install`).onclick = () => void start_install();
    by_id(`${prefix}-restart`).onclick = () => void restart();
    by_id(`${prefix}-open`).onclick = () => open_release();
    by_id(`${prefix}-rebuild`).onclick = () => hooks.rebuild();
  }
  listen("update-progress", (payload) => {
    if (install.state !== "running") return;
    install.progress = payload;
    draw_progress();
  });
}

/** The check of every status refresh: online only once per page life, with automatic checks on. */
export async function start_update_check(): Promise<void> {
  await check(false);
}

async function check(forced: boolean): Promise<void> {
  if (checking) return;
  const online = forced || (!online_done && hooks.auto_check());
  checking = online;
  draw_update_card();
  try {
    const answer = await invoke("check_updates", { online });
    if (online) online_done = true;
    if (!online && info?.checkedOnline) {
      answer.checkedOnline = info.checkedOnline;
      answer.latestVersion = info.latestVersion;
      answer.latestUrl = info.latestUrl;
      answer.latestNotes = info.latestNotes;
      answer.latestDate = info.latestDate;
      answer.newerRelease = info.newerRelease;
      answer.checkError = info.checkError;
      if (!answer.installBlocker) answer.installBlocker = info.installBlocker;
    }
    info = answer;
  } catch {
    // The previous info stays.
  }
  checking = false;
  draw_update_card();
}

async function start_install(): Promise<void> {
  if (install.state === "running" || !info?.newerRelease) return;
  install.state = "running";
  install.version = info.latestVersion;
  install.progress = null;
  draw_update_card();
  try {
    install.version = await invoke("install_update");
    install.state = "done";
  } catch (e) {
    install.state = "failed";
    install.error = translate_failure(error_text(e));
  }
  draw_update_card();
}

async function restart(): Promise<void> {
  try {
    await invoke("restart_app");
  } catch (e) {
    set_text(by_id("home-update-text"), translate_failure(error_text(e)));
  }
}

function open_release(): void {
  if (info?.latestUrl) void invoke("open_url", { url: info.latestUrl }).catch(() => undefined);
}

function buttons(name: string): HTMLButtonElement[] {
  return [by_id<HTMLButtonElement>(`update-${name}`), by_id<HTMLButtonElement>(`home-update-${name}`)];
}

/**
 * Draws the card, the home bar, the sidebar's version line and the progress rows.
 * A keyboard focus on a button the drawing disables or hides moves on within its place.
 */
export function draw_update_card(): void {
  const held = keyboard_focus_in(by_id("update-card")) ?? keyboard_focus_in(by_id("home-update"));
  draw_card_and_bar();
  pass_focus(held, focus_after(held?.closest("#home-update") ? "home-update" : "update"));
}

/**
 * Where a keyboard focus goes when the drawing takes its button away: while an
 * install runs, to its progress bar; while a check runs, to the card's lines;
 * otherwise to the install button again, or to what the install left.
 */
function focus_after(prefix: "update" | "home-update"): Array<HTMLElement | null> {
  const in_card = prefix === "update";
  const place = by_id(in_card ? "update-card" : "home-update");
  const lines = by_id(in_card ? "update-info" : "home-update-text");
  if (install.state === "running") return [place.querySelector<HTMLElement>('[role="progressbar"]')];
  if (checking) return [lines];
  return [by_id(`${prefix}-install`), by_id(`${prefix}-restart`), by_id(`${prefix}-open`), in_card ? by_id("update-check") : null, lines];
}

function draw_card_and_bar(): void {
  const auto = by_id<HTMLInputElement>("update-auto");
  auto.checked = hooks.auto_check();
  show(by_id("update-auto-row"), !info?.disabled);
  const card = by_id("update-info");
  const running = install.state === "running";
  const busy = hooks.busy_reason();

  if (!info) {
    card.replaceChildren(element("p", "muted", page_text(checking ? "update.checking" : "update.unknown")));
    for (const name of ["rebuild", "open", "install", "restart"]) show(by_id(`update-${name}`), false);
    by_id<HTMLButtonElement>("update-check").disabled = checking;
    show(by_id("home-update"), false);
    draw_progress();
    return;
  }

  const pending = install.state === "done" ? install.version : info.installedPending;
  const card_lines: string[] = [];
  const bar_lines: string[] = [];
  const both = (line: string) => {
    card_lines.push(line);
    bar_lines.push(line);
  };
  if (info.rebuildSuggested && !pending) {
    both(page_text("update.rebuildNeeded", { built: info.installedCommit ?? "?", now: info.sourcesCommit ?? "?" }));
  }
  if (pending) {
    both(page_text("update.installed", { v: pending }));
  } else if (info.disabled) {
    card_lines.push(page_text("update.disabled", { cur: info.appVersion }));
  } else if (info.newerRelease) {
    let line = page_text("update.newRelease", { v: info.latestVersion ?? "", cur: info.appVersion });
    let why = "";
    if (install.state === "failed") why = page_text("update.installFailed", { e: install.error });
    else if (!running && info.installBlocker) why = blocker_text(info.installBlocker);
    else if (!running && busy) why = blocker_text(busy);
    if (why) line += ` ${why}`;
    both(line);
  } else if (info.checkError) {
    card_lines.push(page_text("update.checkFailed", { e: info.checkError }));
  } else if (info.checkedOnline) {
    card_lines.push(page_text("update.upToDate", { cur: info.appVersion }));
  }
  if (card_lines.length === 0) card_lines.push(page_text("update.notChecked", { cur: info.appVersion }));

  const children: HTMLElement[] = card_lines.map((line) => element("p", "", line));
  if (info.newerRelease && info.latestNotes && !pending) {
    const notes = info.latestNotes;
    const cut = notes.length > NOTES_LIMIT ? `${notes.slice(0, NOTES_LIMIT)}…` : notes;
    const block = element("div", "update-notes", cut);
    block.id = "update-notes";
    children.push(block);
  }
  card.replaceChildren(...children);

  for (const b of buttons("rebuild")) {
    show(b, info.rebuildSuggested && !pending);
    b.disabled = !hooks.can_rebuild() || running;
  }
  for (const b of buttons("install")) {
    show(b, info.newerRelease && !info.disabled && !pending && !info.installBlocker);
    b.disabled = running || busy !== null;
  }
  for (const b of buttons("restart")) {
    show(b, Boolean(pending));
    b.disabled = busy !== null;
  }
  const can_open = info.newerRelease && Boolean(info.latestUrl) && !pending;
  show(by_id("update-open"), can_open);
  show(by_id("home-update-open"), can_open && (Boolean(info.installBlocker) || install.state === "failed"));
  by_id<HTMLButtonElement>("update-check").disabled = checking || running;

  set_text(by_id("home-update-text"), bar_lines.join(" "));
  show(by_id("home-update"), bar_lines.length > 0 || running);
  set_text(by_id("app-version"), `${page_text("update.appVersion")} ${info.appVersion}`);
  draw_progress();
}

function draw_progress(): void {
  const running = install.state === "running";
  const v = install.version ?? info?.latestVersion ?? "";
  const p = install.progress;
  let text = page_text("update.starting", { v });
  if (p?.phase === "install") text = page_text("update.installing", { v });
  else if (p && p.total !== null) {
    text = page_text("update.downloading", { v, done: size_text(p.downloaded), total: size_text(p.total) });
  } else if (p) text = page_text("update.downloadingNoTotal", { v, done: size_text(p.downloaded) });
  for (const row of document.querySelectorAll<HTMLElement>(".update-progress")) {
    show(row, running);
    if (!running) continue;
    const bar = row.querySelector<HTMLElement>(".update-bar");
    if (bar) {
      const known = p?.phase === "download" && p.total !== null && p.total > 0;
      bar.classList.toggle("indeterminate", !known);
      set_progress(bar, known && p && p.total ? Math.min(1, p.downloaded / p.total) : null);
    }
    const label = row.querySelector<HTMLElement>(".update-progress-text");
    if (label) set_text(label, text);
  }
}
