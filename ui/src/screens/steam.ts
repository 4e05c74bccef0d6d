// The home view's Steam buttons: adding the game to the Steam library and taking
// it out, after making sure Steam is closed (it rewrites its list when it quits).
import { ask, error_text, invoke } from "../bridge";
import { by_id, show } from "../dom";
import { page_text, show_message, table_text, type Message } from "../i18n";
import { page } from "../state";
import type { SteamStatus } from "../records";
import { keep_focus } from "../focus";

export const quit_polls = 40;
export const quit_poll_ms = 500;
export const quit_settle_ms = 1000;

/** The latest `steam_status` answer; nothing before the first and after a failed one. */
let steam: SteamStatus | null = null;
let busy = false;

function message(text: Message): void {
  show_message(by_id("home-msg"), text);
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** Shows the buttons that apply to the latest Steam status; both are disabled while an action runs. */
export function draw_steam_buttons(): void {
  const add = by_id<HTMLButtonElement>("steam-add");
  const remove = by_id<HTMLButtonElement>("steam-remove");
  const usable = steam !== null && steam.available && steam.installed && page.status?.os === "macos" && Boolean(page.status?.install);
  show(add, usable && steam!.added < steam!.users);
  show(remove, usable && steam!.added > 0);
  add.disabled = busy;
  remove.disabled = busy;
}

/** `steam_status`, then the buttons are drawn. */
export async function fetch_steam_status(): Promise<void> {
  try {
    steam = await invoke("steam_status");
  } catch {
    steam = null;
  }
  draw_steam_buttons();
}

/** A failed status call counts as Steam not running. */
async function steam_running(): Promise<boolean> {
  try {
    return (await invoke("steam_status")).running === true;
  } catch {
    return false;
  }
}

/** Asks Steam to quit when it runs and waits for it; true when the action may go on. */
async function make_sure_steam_closed(): Promise<boolean> {
  if (!(await steam_running())) return true;
  const quit = await ask(page_text("steam.quitAsk"), {
    title: "Steam",
    kind: "warning",
    okLabel: page_text("steam.quit"),
    cancelLabel: page_text("install.cancel"),
  });
  if (!quit) {
    message(table_text("steam.running"));
    return false;
  }
  message(table_text("steam.quitting"));
  await invoke("steam_quit").catch(() => undefined);
  for (let poll = 0; poll < quit_polls; poll += 1) {
    await sleep(quit_poll_ms);
    if (!(await steam_running())) {
      await sleep(quit_settle_ms);
      return true;
    }
  }
  message(table_text("steam.quitFailed"));
  return false;
}

async function add_entry(): Promise<void> {
  const added = await invoke("steam_add");
  const added_text = table_text("steam.added", { n: added.users });
  message(added.art ? added_text : [added_text, " ", table_text("steam.noArt")]);
}

async function remove_entry(): Promise<void> {
  const count = await invoke("steam_remove");
  message(table_text(count > 0 ? "steam.removed" : "steam.notThere"));
}

async function confirm_add(): Promise<boolean> {
  try {
    return await ask(page_text("steam.confirmAdd"), {
      title: page_text("steam.add"),
      kind: "info",
      okLabel: page_text("steam.add"),
      cancelLabel: page_text("install.cancel"),
    });
  } catch {
    return false;
  }
}

/** The add or remove flow of one click. */
async function steam_action(adding: boolean): Promise<void> {
  if (busy) return;
  if (adding && !(await confirm_add())) return;
  busy = true;
  draw_steam_buttons();
  try {
    if (await make_sure_steam_closed()) await (adding ? add_entry() : remove_entry());
  } catch (e) {
    const text = error_text(e);
    message(text === "steam-running" ? table_text("steam.running") : table_text("steam.failed", { e: text }));
  }
  busy = false;
  await fetch_steam_status();
}

/**
 * Wires both buttons (done while the module loads). A keyboard focus comes
 * back to the button after its action, or goes to the other one when the
 * action hid it, else to the message line.
 */
export function wire_steam(): void {
  const add = by_id("steam-add");
  const remove = by_id("steam-remove");
  const next = (other: HTMLElement) => () => [other, by_id("home-msg")];
  add.addEventListener("click", () => void keep_focus(add, () => steam_action(true), next(remove)));
  remove.addEventListener("click", () => void keep_focus(remove, () => steam_action(false), next(add)));
}
