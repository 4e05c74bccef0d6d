// Wiring at load, the start-up sequence, the page-language re-render and the redraws after a game start or exit.
import { invoke, fire } from "./bridge";
import { by_id } from "./dom";
import { apply_texts, set_page_language, show_message } from "./i18n";
import { page } from "./state";
import { game_running, on_game_changed, start_game, type GameChange } from "./game";
import { settings_from } from "./records";
import { go, landing, show_view, wire_navigation } from "./nav";
import { follow, keyboard_focus, pass_focus } from "./focus";
import { draw_finder_icon_row, draw_home, set_home_message, status_refresh, wire_home } from "./screens/home";
import {
  bind_settings_form,
  draw_language_selects,
  draw_output_selects,
  fetch_game_languages,
  fetch_outputs,
  record_language_signature,
  schedule_save,
  update_restart_row,
} from "./screens/settings_form";
import { draw_controls, wire_controls_editor } from "./screens/controls";
import { draw_game_log, reload_log, wire_game_log } from "./screens/game_log";
import { draw_saves, draw_trophies, wire_saves, wire_trophies } from "./screens/saves";
import { draw_update_card, wire_update_card } from "./screens/updates";
import { draw_report_hint, fetch_report_info, listen_reports } from "./screens/diagnostics";
import { check_prereqs, draw_prereqs, listen_setup, wire_prereqs } from "./screens/prereqs";
import {
  detect,
  draw_copy_summary,
  draw_rebuild_screen,
  fill_install_fields,
  listen_rebuild,
  start_rebuild,
  wire_run_card,
} from "./screens/install";
import { draw_mods, fetch_mods, wire_mods } from "./screens/mods";
import { wire_shader_cache } from "./screens/shader_cache";
import { wire_preview } from "./screens/preview";

const session_poll_ms = 2000;

/** Wiring done while the module loads, before the start-up sequence. */
export function wire_on_load(): void {
  wire_navigation();
  for (const link of document.querySelectorAll<HTMLElement>("[data-url]")) {
    link.addEventListener("click", () => fire("open_url", { url: link.dataset.url ?? "" }));
  }
  wire_home(
    () => follow(by_id("go-install"), () => show_view("advanced", "install"), () => landing("advanced:install")),
    () => {
      // The glide brings the heading into sight: a landing that scrolled would jump there at once.
      follow(by_id("go-saves"), () => go("game"), () => by_id("saves-section").querySelector("h2"), { scroll: false });
      by_id("saves-section").scrollIntoView({ behavior: "smooth", block: "start" });
    },
  );
  wire_shader_cache();
  wire_preview();
  listen_reports({ draw: draw_home, message: set_home_message });
  listen_setup();
  wire_prereqs();
  listen_rebuild(() => void status_refresh());
  wire_run_card();
  on_game_changed({ message: set_home_message, changed: on_game_change });
  window.addEventListener("focus", () => void fetch_mods());
  setInterval(poll_session, session_poll_ms);
}

/** Applies the page language to the markup and redraws every screen the script draws. */
export function apply_language_everywhere(): void {
  set_page_language(page.settings.uiLang);
  apply_texts();
  draw_language_selects();
  draw_home();
  draw_finder_icon_row();
  draw_rebuild_screen();
  draw_prereqs();
  draw_copy_summary();
  draw_controls();
  draw_saves();
  draw_trophies();
  draw_mods();
  draw_output_selects();
  draw_report_hint();
  draw_game_log();
  draw_update_card();
}

/** The start-up sequence, in its order. */
export async function start_up(): Promise<void> {
  page.settings = settings_from(await invoke("get_settings"));
  set_page_language(page.settings.uiLang);
  bind_settings_form({ on_language_change: apply_language_everywhere });
  wire_controls_editor();
  wire_game_log();
  wire_trophies();
  wire_mods();
  wire_saves({
    get: () => page.settings.saveBackupsKeep ?? 10,
    set: (n) => {
      page.settings.saveBackupsKeep = n;
      schedule_save();
    },
  });
  wire_update_card({
    can_rebuild: () =>
      !game_running() && !page.rebuild_running && page.status?.hostSupported === true && Boolean(page.status?.rebuildScript),
    rebuild: () => {
      // The button pressed is on a view this switch hides; a keyboard focus on it goes to the run.
      const held = keyboard_focus();
      show_view("advanced", "install");
      void start_rebuild(false).then(() => pass_focus(held, [by_id("cancel"), by_id("start")]));
    },
    busy_reason: () => (game_running() ? "game" : page.rebuild_running ? "rebuild" : null),
    auto_check: () => page.settings.autoUpdateCheck,
    set_auto_check: (on) => {
      page.settings.autoUpdateCheck = on;
      schedule_save();
    },
  });
  void fetch_outputs();
  fill_install_fields();
  apply_language_everywhere();
  await status_refresh();
  draw_rebuild_screen();
  void fetch_game_languages();
  void fetch_report_info();
  draw_prereqs();

  const status = page.status;
  const play_request = await invoke("take_play_request").catch(() => false);
  if (play_request === true && status?.install && status.hostSupported && !game_running() && !page.rebuild_running) {
    await start_game(false);
  }
  if (!status?.install) show_view("advanced", "install");
  if (status?.hostSupported) {
    if (page.settings.gamePaths.length > 0) draw_copy_summary();
    else await detect(true);
    await check_prereqs();
  }
}

/** Redraws what reads the game's state after a start or an exit (its message is already shown). */
function on_game_change(change: GameChange): void {
  if (change === "started") {
    record_language_signature();
    show_message(by_id("report-msg"), "");
  }
  if (change === "exited") update_restart_row();
  draw_home();
  void fetch_report_info();
  if (change === "exited" && by_id("tab-log").classList.contains("active")) void reload_log(true);
}

function poll_session(): void {
  if (page.session_live && game_running()) void fetch_report_info();
}

