// The texture mod packs list of the Game view. The enabled list is the settings
// copy's `mods` key, in priority order (the upper pack wins).
import { invoke, fire } from "../bridge";
import { by_id, element } from "../dom";
import { page_text } from "../i18n";
import { page } from "../state";
import type { ModPack, ModsInfo } from "../records";
import { schedule_save } from "./settings_form";
import { keep_focus, name_control, named_control } from "../focus";

let listing: ModsInfo | null = null;

/** The enabled packs that the listing holds, in the enabled list's order (each once). */
function existing_enabled(): string[] {
  const names = new Set((listing?.packs ?? []).map((p) => p.name));
  return page.settings.mods.filter((name, i, all) => names.has(name) && all.indexOf(name) === i);
}

function set_enabled(list: string[]): void {
  page.settings.mods = list;
  schedule_save();
  draw_mods();
}

function toggle(name: string, on: boolean): void {
  const others = existing_enabled().filter((n) => n !== name);
  set_enabled(on ? [...others, name] : others);
}

function swap(name: string, step: -1 | 1): void {
  const list = existing_enabled();
  const at = list.indexOf(name);
  const other = at + step;
  if (at < 0 || other < 0 || other >= list.length) return;
  [list[at], list[other]] = [list[other], list[at]];
  set_enabled(list);
}

/**
 * Wires a control of a pack's row; each change draws the list anew, and a
 * keyboard focus goes to the same control of the pack's new row, or to
 * another of its controls when that one is disabled there.
 */
function on_change(control: HTMLElement, pack: string, part: "up" | "down" | "box", change: () => void): void {
  name_control(control, `mods:${pack}:${part}`);
  const row = () => ["up", "down", "box"].map((other) => named_control(`mods:${pack}:${other}`));
  const run = () => void keep_focus(control, change, row);
  if (control instanceof HTMLInputElement) control.onchange = run;
  else control.onclick = run;
}

function move_button(pack: string, step: -1 | 1, disabled: boolean): HTMLButtonElement {
  const button = element("button", "link", step < 0 ? "↑" : "↓");
  button.title = page_text(step < 0 ? "mods.up" : "mods.down");
  button.disabled = disabled;
  on_change(button, pack, step < 0 ? "up" : "down", () => swap(pack, step));
  return button;
}

function pack_row(pack: ModPack, enabled: string[]): HTMLLIElement {
  const at = enabled.indexOf(pack.name);
  const row = element("li");
  const label = element("label", "check grow");
  const box = element("input");
  box.type = "checkbox";
  box.checked = at >= 0;
  on_change(box, pack.name, "box", () => toggle(pack.name, box.checked));
  const about = [pack.description, page_text("mods.textures", { n: pack.textures })].filter((s) => s !== "").join(" · ");
  label.append(box, element("strong", "", pack.name), element("span", "small muted", about));
  row.append(label);
  if (at >= 0) {
    row.append(
      move_button(pack.name, -1, at === 0),
      move_button(pack.name, 1, at === enabled.length - 1),
    );
  }
  return row;
}

/** Draws the list from the latest listing and the settings copy. */
export function draw_mods(): void {
  const list = by_id("mods-list");
  const packs = listing?.packs ?? [];
  if (packs.length === 0) {
    list.replaceChildren(element("li", "muted", page_text("mods.none")));
    return;
  }
  const enabled = existing_enabled();
  const by_name = new Map(packs.map((p) => [p.name, p]));
  const ordered = [...enabled.map((name) => by_name.get(name)!), ...packs.filter((p) => !enabled.includes(p.name))];
  list.replaceChildren(...ordered.map((pack) => pack_row(pack, enabled)));
}

/** `list_mods`; a failure leaves no listing; then the list is drawn. */
export async function fetch_mods(): Promise<void> {
  try {
    listing = await invoke("list_mods");
  } catch {
    listing = null;
  }
  draw_mods();
}

/** Wires the list's buttons and fetches it (start-up step 7). */
export function wire_mods(): void {
  by_id("mods-refresh").onclick = () => void fetch_mods();
  by_id("mods-open").onclick = async () => {
    if (!listing) await fetch_mods();
    if (listing) fire("reveal", { path: listing.dir });
  };
  void fetch_mods();
}
