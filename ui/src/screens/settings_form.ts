// Settings controls: binding every control to the settings copy, presets,
// restore defaults, the output and language selects, the restart row and the
// rumble test. The scheduler and indicator live in ./autosave.
import { invoke, open_dialog, error_text } from "../bridge";
import { by_id, element, set_disabled } from "../dom";
import { page_text, set_text_key, show_message, table_text } from "../i18n";
import { game_languages, language_name, file_language_name } from "../game_languages";
import { page } from "../state";
import { game_running, start_game, stop_and_wait } from "../game";
import { settings_from, type GameLanguages, type Outputs, type Settings } from "../records";
import {
  apply_preset,
  dependents,
  matching_preset,
  restore_defaults,
  selects,
  sliders,
  switches,
  toggle_patch,
  type SliderRule,
} from "../settings_rules";
import { fetch_trophies } from "./saves";
import { cancel_scheduled_save, save_now, schedule_save, show_save_failed } from "./autosave";
import { keep_focus } from "../focus";

export { on_saved, schedule_save, show_saved } from "./autosave";

const restart_wait_ms = 15000;
const rumble_test_ms = 500;

let outputs: Outputs = { screens: [], audioOutputs: [] };
let languages: GameLanguages = { voice: [], text: [] };
const refreshers: Array<() => void> = [];

type Control = HTMLInputElement | HTMLSelectElement | HTMLButtonElement;

/** The settings copy as a record of loosely typed members, for the table-driven bindings. */
function settings_record(): Record<string, unknown> {
  return page.settings as unknown as Record<string, unknown>;
}

/** Runs every refresher, then the dependent-control rules. */
export function refresh_all_controls(): void {
  for (const fn of refreshers) fn();
  apply_dependents();
}

function apply_dependents(): void {
  for (const rule of dependents) {
    const disabled = rule.disabled(page.settings);
    for (const id of rule.ids) set_disabled(by_id<Control>(id), disabled);
  }
}

/** Shows the option whose value is `value`; with none, the first option (the key stays). */
function show_option(select: HTMLSelectElement, value: string): void {
  const index = [...select.options].findIndex((o) => o.value === value);
  select.selectedIndex = index >= 0 ? index : 0;
}

function bind_switch(id: string, key: keyof Settings): void {
  const input = by_id<HTMLInputElement>(id);
  refreshers.push(() => (input.checked = settings_record()[key] === true));
  input.addEventListener("change", () => {
    settings_record()[key] = input.checked;
    refresh_all_controls();
    schedule_save();
  });
}

function bind_select(id: string, key: keyof Settings, number: boolean): void {
  const select = by_id<HTMLSelectElement>(id);
  refreshers.push(() => show_option(select, String(settings_record()[key])));
  select.addEventListener("change", () => {
    settings_record()[key] = number ? Math.round(Number(select.value)) : select.value;
    refresh_all_controls();
    schedule_save();
  });
}

function show_slider_value(rule: SliderRule, input: HTMLInputElement): void {
  const out = by_id(`${rule.id}-out`);
  const shown = rule.display(Number(input.value));
  if ("key" in shown) set_text_key(out, shown.key);
  else {
    delete out.dataset.i18n;
    out.textContent = shown.text;
  }
}

function bind_slider(rule: SliderRule): void {
  const input = by_id<HTMLInputElement>(rule.id);
  refreshers.push(() => {
    input.value = String(settings_record()[rule.key]);
    show_slider_value(rule, input);
  });
  input.addEventListener("input", () => {
    const value = Number(input.value);
    settings_record()[rule.key] = rule.whole ? Math.round(value) : value;
    show_slider_value(rule, input);
    if (rule.id === "sharpen") by_id<HTMLSelectElement>("preset").value = matching_preset(page.settings);
    schedule_save();
  });
}

function bind_patches(): void {
  for (const input of document.querySelectorAll<HTMLInputElement>("input[data-patch]")) {
    const name = input.dataset.patch ?? "";
    refreshers.push(() => (input.checked = page.settings.patches.includes(name)));
    input.addEventListener("change", () => {
      page.settings.patches = toggle_patch(page.settings.patches, name, input.checked);
      schedule_save();
    });
  }
}

function bind_preset(): void {
  const select = by_id<HTMLSelectElement>("preset");
  refreshers.push(() => (select.value = matching_preset(page.settings)));
  select.addEventListener("change", () => {
    if (select.value === "custom") return;
    apply_preset(page.settings, select.value);
    refresh_all_controls();
    schedule_save();
  });
}

function draw_lut_row(): void {
  const path = page.settings.lutPath;
  const file = by_id("lut-file");
  if (path) {
    delete file.dataset.i18n;
    file.textContent = path.slice(path.lastIndexOf("/") + 1);
  } else {
    set_text_key(file, "settings.lutNone");
  }
  show_option(by_id<HTMLSelectElement>("lut-preset"), page.settings.lutPreset);
  set_disabled(by_id<HTMLInputElement>("lut-strength"), !path && !page.settings.lutPreset);
  set_disabled(by_id<HTMLButtonElement>("lut-clear"), !path);
}

function bind_lut_row(): void {
  refreshers.push(draw_lut_row);
  const changed = () => {
    draw_lut_row();
    schedule_save();
  };
  by_id("lut-pick").addEventListener("click", async () => {
    const picked = await open_dialog({ multiple: false, filters: [{ name: "LUT (PNG)", extensions: ["png"] }] }).catch(
      () => null,
    );
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (!path) return;
    page.settings.lutPath = path;
    changed();
  });
  by_id("lut-clear").addEventListener("click", () => {
    page.settings.lutPath = "";
    changed();
  });
  const preset = by_id<HTMLSelectElement>("lut-preset");
  preset.addEventListener("change", () => {
    page.settings.lutPreset = preset.value;
    changed();
  });
}

function bind_languages(): void {
  const game = by_id<HTMLSelectElement>("game-lang");
  game.addEventListener("change", () => {
    page.settings.gameLang = game.value;
    schedule_save();
    update_restart_row();
    void fetch_trophies();
  });
  for (const [id, key] of [
    ["voice-lang", "voiceLang"],
    ["text-lang", "textLang"],
  ] as const) {
    const select = by_id<HTMLSelectElement>(id);
    select.addEventListener("change", () => {
      page.settings[key] = select.value;
      schedule_save();
      update_restart_row();
    });
  }
}

function bind_outputs(): void {
  for (const [id, key] of [
    ["screen", "display"],
    ["audio-device", "audioDevice"],
  ] as const) {
    const select = by_id<HTMLSelectElement>(id);
    select.addEventListener("change", () => {
      page.settings[key] = select.value;
      schedule_save();
    });
  }
}

function bind_text_fields(): void {
  const env = by_id<HTMLTextAreaElement>("extra-env");
  refreshers.push(() => (env.value = page.settings.extraEnv));
  env.addEventListener("input", () => {
    page.settings.extraEnv = env.value;
    schedule_save();
  });

  const dir = by_id<HTMLInputElement>("install-dir");
  refreshers.push(() => (dir.value = page.settings.installDir));
  const dir_changed = () => {
    page.settings.installDir = dir.value.trim();
    by_id<HTMLInputElement>("out-dir").value = page.settings.installDir;
    schedule_save();
  };
  dir.addEventListener("change", dir_changed);
  by_id("pick-install-dir").addEventListener("click", async () => {
    const picked = await open_dialog({ directory: true, defaultPath: page.settings.installDir }).catch(() => null);
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (!path) return;
    dir.value = path;
    dir_changed();
  });
}

/** Binds the controls to the settings copy (start-up step 3). */
export function bind_settings_form(hooks: { on_language_change: () => void }): void {
  for (const [id, key] of switches) bind_switch(id, key);
  for (const s of selects) bind_select(s.id, s.key, s.number === true);
  for (const rule of sliders) bind_slider(rule);
  bind_patches();
  bind_preset();
  bind_lut_row();
  bind_languages();
  bind_outputs();
  bind_text_fields();

  const lang = by_id<HTMLSelectElement>("ui-lang");
  refreshers.push(() => (lang.value = page.settings.uiLang === "en" ? "en" : "pt-BR"));
  lang.addEventListener("change", () => {
    page.settings.uiLang = lang.value;
    hooks.on_language_change();
    schedule_save();
  });

  by_id("reset").addEventListener("click", () => void reset_to_defaults());
  by_id("rumble-test").addEventListener("click", () => void rumble_test());
  // The restart hides its row when the game runs with the new choice; the focus goes back to the choice.
  const restart = by_id("lang-restart");
  restart.addEventListener("click", () => void keep_focus(restart, restart_for_language, () => [by_id("text-lang")]));
  refresh_all_controls();
}

/**
 * Restore defaults: the restored copy is saved at once and the page reloads.
 * A pending scheduled save is dropped first, so it cannot overwrite the
 * defaults with the old copy; when the save fails the page keeps its copy
 * and saves it again as the dropped save would have.
 */
async function reset_to_defaults(): Promise<void> {
  const restored = settings_from(page.settings);
  restore_defaults(restored);
  const had_pending = cancel_scheduled_save();
  try {
    await save_now(restored);
  } catch (e) {
    show_save_failed(error_text(e));
    if (had_pending) schedule_save();
    return;
  }
  window.location.reload();
}

/** The rumble test on the first connected gamepad. */
async function rumble_test(): Promise<void> {
  const msg = by_id("rumble-test-msg");
  show_message(msg, "");
  const pads = typeof navigator.getGamepads === "function" ? [...navigator.getGamepads()] : [];
  const pad = pads.find((p): p is Gamepad => p !== null && p !== undefined);
  if (!pad) {
    show_message(msg, table_text("settings.rumbleTestNoPad"));
    return;
  }
  const actuator = (pad as Gamepad & { vibrationActuator?: { playEffect?: unknown } }).vibrationActuator;
  if (!actuator || typeof actuator.playEffect !== "function") {
    show_message(msg, table_text("settings.rumbleTestNoSupport"));
    return;
  }
  const magnitude = Math.min(1, page.settings.rumbleStrength / 100);
  try {
    await (actuator.playEffect as (type: string, params: Record<string, number>) => Promise<unknown>).call(
      actuator,
      "dual-rumble",
      { duration: rumble_test_ms, startDelay: 0, strongMagnitude: magnitude, weakMagnitude: magnitude },
    );
  } catch {
    show_message(msg, table_text("settings.rumbleTestNoSupport"));
  }
}

/** `list_outputs`; a failure gives two empty lists; then both selects are rebuilt. */
export async function fetch_outputs(): Promise<void> {
  try {
    outputs = await invoke("list_outputs");
  } catch {
    outputs = { screens: [], audioOutputs: [] };
  }
  draw_output_selects();
}

/** `game_languages`; a failure gives two empty lists; then the language selects are rebuilt. */
export async function fetch_game_languages(): Promise<void> {
  try {
    languages = await invoke("game_languages");
  } catch {
    languages = { voice: [], text: [] };
  }
  draw_language_selects();
}

function option(value: string, text: string): HTMLOptionElement {
  const o = element("option", "", text);
  o.value = value;
  return o;
}

/** Rebuilds the display and audio selects from the last lists. */
export function draw_output_selects(): void {
  const screen = by_id<HTMLSelectElement>("screen");
  screen.replaceChildren(option("", page_text("settings.screenMain")));
  outputs.screens.forEach((name, i) => {
    const twins = outputs.screens.filter((n) => n === name).length > 1;
    screen.append(twins ? option(String(i + 1), `${name} (${i + 1})`) : option(name, name));
  });
  const audio = by_id<HTMLSelectElement>("audio-device");
  audio.replaceChildren(option("", page_text("settings.audioDefault")));
  for (const name of outputs.audioOutputs) audio.append(option(name, name));
  keep_missing(screen, page.settings.display, "settings.screenMissing");
  keep_missing(audio, page.settings.audioDevice, "settings.audioMissing");
}

function keep_missing(select: HTMLSelectElement, value: string, key: string): void {
  if (value && ![...select.options].some((o) => o.value === value)) {
    select.append(option(value, page_text(key, { name: value })));
  }
  select.value = value;
}

/** Rebuilds the three game-language selects. */
export function draw_language_selects(): void {
  const current = page.settings.gameLang;
  const game = by_id<HTMLSelectElement>("game-lang");
  game.replaceChildren();
  for (const row of game_languages) {
    const shipped = languages.text.length === 0 || languages.text.includes(row.file) || row.code === current;
    if (shipped) game.append(option(row.code, `${language_name(row)} (${row.code})`));
  }
  game.value = current;
  fill_file_select("voice-lang", languages.voice, page.settings.voiceLang);
  fill_file_select("text-lang", languages.text, page.settings.textLang);
  update_restart_row();
}

function fill_file_select(id: string, files: string[], current: string): void {
  const select = by_id<HTMLSelectElement>(id);
  select.replaceChildren(option("", page_text("settings.langSame")));
  const list = current && !files.includes(current) ? [...files, current] : files;
  for (const file of list) select.append(option(file, file_language_name(file)));
  select.value = current;
}

let started_signature = "";

/** The game-language choice as one text: gameLang, voiceLang and textLang joined with "|". */
export function language_signature(): string {
  return [page.settings.gameLang ?? "", page.settings.voiceLang ?? "", page.settings.textLang ?? ""].join("|");
}

/** Remembers the language choice of a start made by this page. */
export function record_language_signature(): void {
  started_signature = language_signature();
}

/** The restart row shows while the running game started with another language choice. */
export function update_restart_row(): void {
  const visible = game_running() && started_signature !== "" && language_signature() !== started_signature;
  by_id("lang-restart-row").classList.toggle("hidden", !visible);
}

/** Stops the running game (waiting for its exit, 15 s at most) and starts it again. */
async function restart_for_language(): Promise<void> {
  const button = by_id<HTMLButtonElement>("lang-restart");
  button.disabled = true;
  try {
    if (game_running()) await stop_and_wait(restart_wait_ms);
    await start_game(false);
  } finally {
    button.disabled = false;
    update_restart_row();
  }
}
