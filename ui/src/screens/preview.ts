// The start command preview of the Advanced view's "env" tab.
import { invoke, error_text } from "../bridge";
import { by_id, set_text } from "../dom";
import { page } from "../state";
import { on_saved } from "./settings_form";

/** `launch_preview` with the whole settings copy, unsaved changes included. */
export async function fetch_preview(): Promise<void> {
  try {
    set_text(by_id("preview"), await invoke("launch_preview", { settings: page.settings }));
  } catch (e) {
    set_text(by_id("preview"), error_text(e));
  }
}

/** Fetches the preview again after every successful settings save (done while the module loads). */
export function wire_preview(): void {
  on_saved(() => void fetch_preview());
}
