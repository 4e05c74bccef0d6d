// The update card: wired at start-up, drawn from the last check.
import { invoke, listen } from "../bridge";
import { by_id, set_text } from "../dom";
import { page_text } from "../i18n";

export interface UpdateWiring {
  can_rebuild: () => boolean;
  rebuild: () => void;
  busy_reason: () => "game" | "rebuild" | null;
  auto_check: () => boolean;
  set_auto_check: (on: boolean) => void;
}

interface UpdateInfo {
  appVersion?: string;
  disabled?: boolean;
  checkError?: string | null;
  [key: string]: unknown;
}

let wiring: UpdateWiring | null = null;
let info: UpdateInfo | null = null;

/** Wires the card and registers the "update-progress" handler (start-up step 9). */
export function wire_update_card(w: UpdateWiring): void {
  wiring = w;
  const auto = by_id<HTMLInputElement>("update-auto");
  auto.checked = w.auto_check();
  auto.onchange = () => w.set_auto_check(auto.checked);
  by_id("update-check").onclick = () => void check(true);
  listen("update-progress", () => undefined);
}

/** The check that each status refresh starts: online only when the automatic check is on. */
export async function start_update_check(): Promise<void> {
  await check(wiring?.auto_check() ?? false);
}

async function check(online: boolean): Promise<void> {
  try {
    info = await invoke<UpdateInfo>("check_updates", { online });
  } catch {
    info = null;
  }
  draw_update_card();
}

/** Draws the card and the sidebar's version line from the last check. */
export function draw_update_card(): void {
  const cur = info?.appVersion ?? "";
  set_text(by_id("app-version"), cur ? `v${cur}` : "");
  let text = page_text("update.unknown");
  if (info?.disabled) text = page_text("update.disabled", { cur });
  else if (info?.checkError) text = page_text("update.checkFailed", { e: info.checkError });
  else if (info) text = page_text("update.notChecked", { cur });
  set_text(by_id("update-info"), text);
}
