// The save scheduler and the autosave indicator in the sidebar.
import { invoke, error_text } from "../bridge";
import { by_id, set_text } from "../dom";
import { set_text_key } from "../i18n";
import { page } from "../state";
import type { Settings } from "../records";

const save_delay_ms = 250;
const indicator_ms = 1200;

let save_timer: ReturnType<typeof setTimeout> | undefined;
let indicator_timer: ReturnType<typeof setTimeout> | undefined;
const after_save: Array<() => void> = [];

/** Saves the whole settings copy 250 ms after the last call. */
export function schedule_save(): void {
  clearTimeout(save_timer);
  save_timer = setTimeout(() => {
    save_timer = undefined;
    save_now(page.settings)
      .then(() => {
        show_saved();
        for (const fn of after_save) fn();
      })
      .catch((e) => show_save_failed(error_text(e)));
  }, save_delay_ms);
}

/** Drops a pending scheduled save; answers whether one was pending. */
export function cancel_scheduled_save(): boolean {
  const pending = save_timer !== undefined;
  clearTimeout(save_timer);
  save_timer = undefined;
  return pending;
}

/** `save_settings` with a whole record, at once. */
export function save_now(settings: Settings): Promise<unknown> {
  return invoke("save_settings", { settings });
}

/** Runs after every successful scheduled save. */
export function on_saved(fn: () => void): void {
  after_save.push(fn);
}

/** The autosave indicator: "Saved" and flashing chips for a moment. */
export function show_saved(): void {
  mark_saving(true);
  clearTimeout(indicator_timer);
  indicator_timer = setTimeout(() => mark_saving(false), indicator_ms);
}

function mark_saving(saving: boolean): void {
  const state = by_id("save-state");
  state.classList.remove("failed");
  state.removeAttribute("title");
  state.classList.toggle("saving", saving);
  set_text_key(by_id("save-state-text"), saving ? "settings.saved" : "ui.autosave");
  document.querySelectorAll(".autosave-chip").forEach((c) => c.classList.toggle("flash", saving));
}

/**
 * A failed save shows the launcher's text in the indicator, which every
 * settings screen shares, until a save succeeds: the changes are not lost
 * without a word, and the next change saves them all again.
 */
export function show_save_failed(text: string): void {
  clearTimeout(indicator_timer);
  mark_saving(false);
  const state = by_id("save-state");
  state.classList.add("failed");
  state.title = text;
  const label = by_id("save-state-text");
  delete label.dataset.i18n;
  set_text(label, text);
}
