// The shader cache card of the Advanced view's "updates" tab.
import { invoke, error_text } from "../bridge";
import { by_id, show } from "../dom";
import { show_message, table_text, type Message } from "../i18n";
import { size_text } from "../format";
import type { ShaderCacheInfo } from "../records";
import { keep_focus } from "../focus";

/**
 * `shader_cache_info`, drawn with an optional message after the size line. A
 * failure hides the card, and nothing shows it again while the page lives.
 */
export async function fetch_shader_cache(message?: Message): Promise<void> {
  let info: ShaderCacheInfo;
  try {
    info = await invoke("shader_cache_info");
  } catch {
    show(by_id("shadercache-card"), false);
    return;
  }
  const size = info.path ? table_text("sc.size", { size: size_text(info.bytes ?? 0), files: info.files ?? 0 }) : table_text("sc.off");
  show_message(by_id("sc-info"), message === undefined ? size : [size, " — ", message]);
  by_id<HTMLButtonElement>("sc-clear").disabled = !info.path || !info.files;
}

/**
 * Wires the clear button (done while the module loads). An emptied cache
 * disables it, and a keyboard focus on it goes to the size line.
 */
export function wire_shader_cache(): void {
  const clear = by_id("sc-clear");
  clear.addEventListener("click", () => {
    void keep_focus(
      clear,
      () =>
        invoke("shader_cache_clear")
          .then(() => fetch_shader_cache(table_text("sc.cleared")))
          .catch((e) => fetch_shader_cache(error_text(e))),
      () => [by_id("sc-info")],
    );
  });
}
