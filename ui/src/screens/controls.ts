// Controls editor: the bindings table and its file.
import { invoke, error_text } from "../bridge";
import { by_id, set_text } from "../dom";

/** `get_input_map`, showing where the controls file lives. */
export async function fetch_input_map(): Promise<void> {
  try {
    const view = await invoke<{ path?: string }>("get_input_map");
    set_text(by_id("controls-path"), view?.path ?? "");
  } catch (e) {
    set_text(by_id("controls-msg"), error_text(e));
  }
}

/** Wires the editor's buttons (start-up step 4). */
export function wire_controls_editor(): void {
  by_id("controls-open").onclick = () => {
    const path = by_id("controls-path").textContent ?? "";
    if (path) invoke("reveal", { path }).catch(() => undefined);
  };
}

/** Redraws the bindings table in the page language. */
export function draw_controls(): void {
  // The table is drawn by the editor once bindings are loaded.
}
