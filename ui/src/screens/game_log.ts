// Game log tab, texture packs, shader cache and the environment preview.
import { invoke, error_text } from "../bridge";
import { by_id, element, set_text } from "../dom";
import { page_text } from "../i18n";
import { size_text } from "../format";
import { page } from "../state";

interface GameLog {
  path?: string;
  exists?: boolean;
  text?: string;
}

let enabled_mods: string[] = [];
let mods: Array<{ name?: string; textures?: number }> = [];

let game_log: GameLog | null = null;

/** Reads the game log again and shows it. */
export async function reload_log(_force: boolean): Promise<void> {
  try {
    game_log = await invoke<GameLog>("read_game_log", {});
  } catch (e) {
    set_text(by_id("glog-state"), error_text(e));
    return;
  }
  draw_game_log();
}

/** Shows the last log read, in the page language. */
export function draw_game_log(): void {
  if (!game_log) return;
  set_text(by_id("glog-path"), game_log.path ?? "");
  set_text(by_id("glog"), game_log.exists ? (game_log.text ?? "") : page_text("log.empty"));
}

/** Wires the log tab's controls (start-up step 5). */
export function wire_game_log(): void {
  by_id("glog-refresh").onclick = () => void reload_log(true);
}

/** Wires the pack list with the enabled list and fetches it (start-up step 7). */
export function wire_mods(enabled: string[]): void {
  enabled_mods = enabled;
  by_id("mods-refresh").onclick = () => void fetch_mods();
  void fetch_mods();
}

/** `list_mods`, then the pack list is drawn. */
export async function fetch_mods(): Promise<void> {
  try {
    const answer = await invoke<{ packs?: typeof mods }>("list_mods");
    mods = answer?.packs ?? [];
  } catch {
    mods = [];
  }
  draw_mods();
}

/** Draws the pack list. */
export function draw_mods(): void {
  const list = by_id("mods-list");
  list.replaceChildren();
  if (mods.length === 0) {
    list.append(element("li", "muted", page_text("mods.none")));
    return;
  }
  for (const pack of mods) {
    const li = element("li", "", pack.name ?? "");
    li.classList.toggle("on", enabled_mods.includes(pack.name ?? ""));
    list.append(li);
  }
}

/** `shader_cache_info`, shown in the shader cache card. */
export async function fetch_shader_cache(): Promise<void> {
  try {
    const info = await invoke<{ path?: string | null; bytes?: number; files?: number }>("shader_cache_info");
    set_text(
      by_id("sc-info"),
      info?.path ? page_text("sc.size", { size: size_text(info.bytes ?? 0), files: info.files ?? 0 }) : page_text("sc.off"),
    );
  } catch (e) {
    set_text(by_id("sc-info"), error_text(e));
  }
}

/** Wires the shader cache's clear button (done while the module loads). */
export function wire_shader_cache(): void {
  by_id("sc-clear").addEventListener("click", () => {
    invoke("shader_cache_clear")
      .then(() => set_text(by_id("sc-info"), page_text("sc.cleared")))
      .catch((e) => set_text(by_id("sc-info"), error_text(e)));
  });
}

/** `launch_preview` with the settings copy. */
export async function fetch_preview(): Promise<void> {
  try {
    set_text(by_id("preview"), await invoke<string>("launch_preview", { settings: page.settings }));
  } catch (e) {
    set_text(by_id("preview"), error_text(e));
  }
}
