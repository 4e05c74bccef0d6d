// Settings controls, the save scheduler and the autosave indicator.
import { invoke, error_text } from "../bridge";
import { by_id, element } from "../dom";
import { page_text, set_text_key } from "../i18n";
import { game_languages, language_name, file_language_name } from "../game_languages";
import { page } from "../state";

const save_delay_ms = 250;
const indicator_ms = 1200;

let save_timer: ReturnType<typeof setTimeout> | undefined;
let indicator_timer: ReturnType<typeof setTimeout> | undefined;
const after_save: Array<() => void> = [];

interface Outputs {
  displays: string[];
  audio: string[];
}
let outputs: Outputs = { displays: [], audio: [] };
let languages: { voice: string[]; text: string[] } = { voice: [], text: [] };

/** Saves the whole settings copy 250 ms after the last call. */
export function schedule_save(): void {
  clearTimeout(save_timer);
  save_timer = setTimeout(() => {
    invoke("save_settings", { settings: page.settings })
      .then(() => {
        show_saved();
        for (const fn of after_save) fn();
      })
      .catch((e) => console.warn("save_settings:", error_text(e)));
  }, save_delay_ms);
}

/** Runs after every successful scheduled save. */
export function on_saved(fn: () => void): void {
  after_save.push(fn);
}

/** The autosave indicator: "Saved" and flashing chips for a moment. */
export function show_saved(): void {
  const state = by_id("save-state");
  const chips = document.querySelectorAll(".autosave-chip");
  const mark = (saving: boolean) => {
    state.classList.toggle("saving", saving);
    set_text_key(by_id("save-state-text"), saving ? "settings.saved" : "ui.autosave");
    chips.forEach((c) => c.classList.toggle("flash", saving));
  };
  mark(true);
  clearTimeout(indicator_timer);
  indicator_timer = setTimeout(() => mark(false), indicator_ms);
}

/** Binds the controls to the settings copy (start-up step 3). */
export function bind_settings_form(on_language_change: () => void): void {
  const lang = by_id<HTMLSelectElement>("ui-lang");
  lang.value = page.settings.uiLang === "en" ? "en" : "pt-BR";
  lang.onchange = () => {
    page.settings.uiLang = lang.value;
    on_language_change();
    schedule_save();
  };
}

/** `list_outputs`; a failure gives two empty lists; then both selects are rebuilt. */
export async function fetch_outputs(): Promise<void> {
  try {
    const answer = await invoke<{ screens?: string[]; audioOutputs?: string[] }>("list_outputs");
    outputs = { displays: answer?.screens ?? [], audio: answer?.audioOutputs ?? [] };
  } catch {
    outputs = { displays: [], audio: [] };
  }
  draw_output_selects();
}

/** `game_languages`; a failure gives two empty lists; then the language selects are rebuilt. */
export async function fetch_game_languages(): Promise<void> {
  try {
    const answer = await invoke<{ voice?: string[]; text?: string[] }>("game_languages");
    languages = { voice: answer?.voice ?? [], text: answer?.text ?? [] };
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
  outputs.displays.forEach((name, i) => {
    const twins = outputs.displays.filter((n) => n === name).length > 1;
    screen.append(twins ? option(String(i + 1), `${name} (${i + 1})`) : option(name, name));
  });
  const audio = by_id<HTMLSelectElement>("audio-device");
  audio.replaceChildren(option("", page_text("settings.audioDefault")));
  for (const name of outputs.audio) audio.append(option(name, name));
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
}

function fill_file_select(id: string, files: string[], current: string): void {
  const select = by_id<HTMLSelectElement>(id);
  select.replaceChildren(option("", page_text("settings.langSame")));
  const list = current && !files.includes(current) ? [...files, current] : files;
  for (const file of list) select.append(option(file, file_language_name(file)));
  select.value = current;
}

let started_signature = "";
const exit_waiters: Array<() => void> = [];

/** The game-language choice as one text: gameLang, voiceLang and textLang joined with "|". */
export function language_signature(): string {
  return [page.settings.gameLang, page.settings.voiceLang, page.settings.textLang].join("|");
}

/** Remembers the language choice of a start made by this page. */
export function record_language_signature(): void {
  started_signature = language_signature();
}

/** Waits for the next "game-exit" (released by its handler). */
export function wait_for_exit(fn: () => void): void {
  exit_waiters.push(fn);
}

/** Releases every exit waiter; called by the "game-exit" handler. */
export function release_exit_waiters(): void {
  for (const fn of exit_waiters.splice(0)) fn();
}

/** The restart row shows while the running game started with another language choice. */
export function update_restart_row(): void {
  const visible = page.game_running && started_signature !== "" && language_signature() !== started_signature;
  by_id("lang-restart-row").classList.toggle("hidden", !visible);
}
