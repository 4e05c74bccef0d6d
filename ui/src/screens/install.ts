// Install and rebuild screen: the copy, the install folder and the rebuild output.
import { invoke, listen } from "../bridge";
import { by_id, set_text, show } from "../dom";
import { page_text } from "../i18n";
import { page } from "../state";

let on_rebuild_exit: () => void = () => undefined;

/** Fills the copy paths and the install folder from the settings copy (start-up step 11). */
export function fill_install_fields(): void {
  const paths = Array.isArray(page.settings.gamePaths) ? (page.settings.gamePaths as unknown[]) : [];
  by_id<HTMLTextAreaElement>("game-paths").value = paths.map(String).join("\n");
  by_id<HTMLInputElement>("out-dir").value = String(page.settings.installDir ?? "");
  by_id<HTMLInputElement>("install-dir").value = String(page.settings.installDir ?? "");
}

/** Shows the copy summary for the remembered copy paths. */
export function show_copy_summary(): void {
  const paths = by_id<HTMLTextAreaElement>("game-paths").value.split("\n").map((p) => p.trim()).filter(Boolean);
  show(by_id("game-summary"), paths.length > 0);
  set_text(by_id("game-name"), paths.length ? "quORVANE 2" : "");
  set_text(by_id("game-where"), paths[0] ?? "");
}

/** Searches the emulator's folder without showing a failure. */
export async function detect_quietly(): Promise<void> {
  try {
    const found = await invoke<{ gameDir?: string | null } | null>("detect_rpcs3");
    if (found?.gameDir) {
      by_id<HTMLTextAreaElement>("game-paths").value = found.gameDir;
      show_copy_summary();
    }
  } catch {
    // Quiet: nothing found is not an error here.
  }
}

/** Redraws the rebuild screen's state from the flags. */
export function draw_rebuild_screen(): void {
  show(by_id("cancel"), page.rebuild_running);
  by_id<HTMLButtonElement>("start").disabled = page.rebuild_running;
  by_id<HTMLButtonElement>("dry-run").disabled = page.rebuild_running;
}

/** Registers the "rebuild-line" and "rebuild-exit" handlers (done while the module loads). */
export function listen_rebuild(after_exit: () => void): void {
  on_rebuild_exit = after_exit;
  listen<string>("rebuild-line", (line) => {
    by_id("log").append(document.createTextNode(`${line}\n`));
  });
  listen<number>("rebuild-exit", (code) => {
    page.rebuild_running = false;
    set_text(by_id("install-msg"), code === 0 ? page_text("install.done") : page_text("install.failed", { code }));
    draw_rebuild_screen();
    on_rebuild_exit();
  });
}
