// Trophy list and the saves screens.
import { invoke, error_text } from "../bridge";
import { by_id, set_text, show } from "../dom";
import { page_text } from "../i18n";
import { page } from "../state";

interface TrophyList {
  trophies?: Array<{ got?: boolean }>;
}

let trophies: TrophyList | null = null;

/** Wires the trophy list and fetches it (start-up step 6). */
export function wire_trophies(): void {
  by_id("trophy-refresh").onclick = () => void fetch_trophies();
  void fetch_trophies();
}

/** `list_trophies`, then the summary is drawn. */
export async function fetch_trophies(): Promise<void> {
  try {
    trophies = await invoke<TrophyList>("list_trophies");
  } catch {
    trophies = null;
  }
  draw_trophies();
}

/** Draws the trophy summary in the page language. */
export function draw_trophies(): void {
  const list = trophies?.trophies ?? [];
  set_text(
    by_id("trophy-summary"),
    list.length
      ? page_text("trophies.summary", { got: list.filter((t) => t.got).length, total: list.length })
      : page_text("trophies.none"),
  );
}

/** Wires the saves screens with the keep count (start-up step 8). */
export function wire_saves(keep: number, on_keep_change: (n: number) => void): void {
  const input = by_id<HTMLInputElement>("saves-keep");
  input.value = String(keep);
  input.onchange = () => on_keep_change(Math.max(0, Math.min(100, Math.round(Number(input.value) || 0))));
  by_id("saves-refresh").onclick = () => void fetch_saves_overview();
}

let overview: { gameRunning?: boolean } | null = null;

/** `saves_overview`; the busy banner follows the game. */
export async function fetch_saves_overview(): Promise<void> {
  try {
    overview = await invoke<{ gameRunning?: boolean }>("saves_overview");
    set_text(by_id("saves-msg"), "");
  } catch (e) {
    set_text(by_id("saves-msg"), error_text(e));
  }
  draw_saves();
}

/** Redraws the saves screens from the last overview. */
export function draw_saves(): void {
  if (!overview) return;
  show(by_id("saves-busy"), overview.gameRunning ?? page.game_running);
}
