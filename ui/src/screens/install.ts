// Install and rebuild screen: the copy, the install folder, and the rebuild
// followed from the script's output lines.
import { ask, error_text, fire, invoke, listen, open_dialog } from "../bridge";
import { by_id, element, set_progress, set_text, show } from "../dom";
import { lookup, page_language, page_text, show_message, table_text, type Message } from "../i18n";
import { page } from "../state";
import { empty_progress, feed, finish, minutes_left, overall_fraction, type Progress } from "../rebuild_progress";
import { fetch_game_languages, schedule_save } from "./settings_form";
import { copy_to_clipboard, prereqs_ok } from "./prereqs";
import { fetch_trophies } from "./saves";
import { level_icon } from "../prereq_lines";
import { keyboard_focus_in, pass_focus } from "../focus";
import type { DetectedCopy } from "../records";

const log_lines_shown = 2000;
const log_stick_px = 30;

let copy_facts: DetectedCopy | null = null;
let model: Progress = empty_progress();
let dry_run = false;
/** The exit code of the latest run once "rebuild-exit" came, else null. */
let exit_code: number | null = null;
let redraw_pending = false;

/** Fills the copy paths and the install folder from the settings copy (start-up step 11). */
export function fill_install_fields(): void {
  by_id<HTMLTextAreaElement>("game-paths").value = page.settings.gamePaths.join("\n");
  by_id<HTMLInputElement>("out-dir").value = page.settings.installDir;
  by_id<HTMLInputElement>("install-dir").value = page.settings.installDir;
}

/** Copies the copy form into the settings and schedules a save. */
function sync_form(): void {
  page.settings.gamePaths = by_id<HTMLTextAreaElement>("game-paths")
    .value.split("\n")
    .map((p) => p.trim())
    .filter(Boolean);
  const out = by_id<HTMLInputElement>("out-dir").value.trim();
  if (out) {
    page.settings.installDir = out;
    by_id<HTMLInputElement>("install-dir").value = out;
  }
  schedule_save();
}

/** Another copy was picked or typed: the facts of the last detection no longer hold. */
function copy_changed(): void {
  sync_form();
  copy_facts = null;
  draw_copy_summary();
}

/** Draws the copy summary from the settings' copy paths and the last detection. */
export function draw_copy_summary(): void {
  const paths = page.settings.gamePaths;
  show(by_id("game-summary"), paths.length > 0);
  let mark = "";
  let name = "";
  let where = paths.join(", ");
  if (paths.length > 0 && paths.every((p) => p.toLowerCase().endsWith(".pkg"))) {
    mark = "✓";
    name = page_text("game.pkgs", { n: paths.length });
  } else if (copy_facts?.gameDir) {
    mark = "✓";
    name = copy_facts.title || "quORVANE 2";
    if (copy_facts.appVer) name += ` · ${page_text("home.version")} ${copy_facts.appVer}`;
    where = copy_facts.gameDir;
  }
  const ico = by_id("game-ico");
  set_text(ico, mark);
  ico.className = mark ? "game-ico ico ok-ico" : "game-ico";
  set_text(by_id("game-name"), name);
  set_text(by_id("game-where"), where);
}

/** Searches the emulator's folder; a quiet search that finds nothing changes nothing. */
export async function detect(quiet: boolean): Promise<void> {
  let found: DetectedCopy | null = null;
  try {
    found = await invoke("detect_rpcs3");
  } catch (e) {
    if (!quiet) show_message(by_id("install-msg-top"), error_text(e));
    return;
  }
  if (found?.gameDir) {
    by_id<HTMLTextAreaElement>("game-paths").value = found.gameDir;
    sync_form();
    copy_facts = found;
    draw_copy_summary();
    show_message(by_id("install-msg-top"), table_text("install.detected"));
  } else if (!quiet) {
    show_message(by_id("install-msg-top"), table_text("install.notDetected"));
  }
}

function as_paths(answer: string | string[] | null): string[] {
  if (answer === null) return [];
  return typeof answer === "string" ? [answer] : answer;
}

async function pick_game_dir(): Promise<void> {
  const [dir] = as_paths(await open_dialog({ directory: true, multiple: false, title: page_text("game.pick") }));
  if (!dir) return;
  by_id<HTMLTextAreaElement>("game-paths").value = dir;
  copy_changed();
}

async function pick_game_pkg(): Promise<void> {
  const files = as_paths(await open_dialog({ multiple: true, filters: [{ name: "PKG", extensions: ["pkg", "PKG"] }] }));
  if (files.length === 0) return;
  by_id<HTMLTextAreaElement>("game-paths").value = files.join("\n");
  copy_changed();
}

async function pick_out(): Promise<void> {
  const current = by_id<HTMLInputElement>("out-dir").value;
  const options = current ? { directory: true, defaultPath: current } : { directory: true };
  const [dir] = as_paths(await open_dialog(options));
  if (!dir) return;
  by_id<HTMLInputElement>("out-dir").value = dir;
  sync_form();
}

/** Starts a real install or a check run, after the checks the screen makes first. */
export async function start_rebuild(check_run: boolean): Promise<void> {
  sync_form();
  const msg = by_id("install-msg");
  const say = (key: string) => {
    exit_code = null;
    msg.className = "msg";
    show_message(msg, table_text(key));
  };
  if (page.status && page.status.hostSupported === false) return say("unsupported.title");
  if (!page.status?.rebuildScript) return say("install.noScript");
  const games = page.settings.gamePaths;
  if (games.length === 0) return say("install.needInputs");
  if (!check_run && prereqs_ok() === false) {
    const go_on = await ask(page_text("install.askMissing"), { title: page_text("install.start"), kind: "warning" }).catch(() => false);
    if (!go_on) return;
  }
  model = empty_progress();
  dry_run = check_run;
  exit_code = null;
  by_id("log").replaceChildren();
  msg.className = "msg";
  show_message(msg, "");
  const req = {
    games,
    out: page.settings.installDir,
    dryRun: check_run,
    force: by_id<HTMLInputElement>("force").checked,
  };
  try {
    await invoke("start_rebuild", { req });
    page.rebuild_running = true;
  } catch (e) {
    show_message(msg, error_text(e));
  }
  draw_rebuild_screen();
}

function cancel(): void {
  model.cancelled = true;
  fire("cancel_rebuild");
}

/** Wires the copy form and the run card (done while the module loads). */
export function wire_run_card(): void {
  by_id("pick-game-dir").addEventListener("click", () => void pick_game_dir());
  by_id("pick-game-pkg").addEventListener("click", () => void pick_game_pkg());
  by_id("pick-out").addEventListener("click", () => void pick_out());
  by_id("game-paths").addEventListener("input", copy_changed);
  by_id("out-dir").addEventListener("input", () => {
    sync_form();
    draw_copy_summary();
  });
  by_id("detect").addEventListener("click", () => void detect(false));
  by_id("start").addEventListener("click", () => void start_rebuild(false));
  by_id("dry-run").addEventListener("click", () => void start_rebuild(true));
  by_id("cancel").addEventListener("click", cancel);
  by_id("copy-log").addEventListener("click", () => copy_to_clipboard(model.log.join("\n")));
}

/** A step's name: its text when the tables hold one, else the title of its PLAN line. */
function step_name(id: string, title: string): string {
  const key = `step.${id}`;
  return lookup(page_language(), key) === key ? title : page_text(key);
}

function end_message(code: number): Message {
  if (model.cancelled) return table_text("install.cancelled");
  if (code === 0) return table_text(dry_run ? "install.dryOk" : "install.done");
  if (code === 2) return table_text("install.missing");
  return table_text("install.failed", { code: model.error ?? code });
}

/**
 * The requirement and step lists and the log box show once a run has filled
 * them: empty, their headings over nothing read as a broken screen.
 */
function show_filled_parts(): void {
  const checks = by_id("checks");
  const steps = by_id("steps");
  const log = by_id("log");
  show(checks.closest(".columns")!, model.checks.length + model.steps.length > 0);
  show(checks.parentElement!, model.checks.length > 0);
  show(steps.parentElement!, model.steps.length > 0);
  show(log, model.log.length > 0);
  show(log.previousElementSibling!, model.log.length > 0);
}

/** Redraws the run card from the flags and the progress model. */
export function draw_rebuild_screen(): void {
  const held = keyboard_focus_in(by_id("card-run"));
  show(by_id("cancel"), page.rebuild_running);
  by_id<HTMLButtonElement>("start").disabled = page.rebuild_running;
  by_id<HTMLButtonElement>("dry-run").disabled = page.rebuild_running;
  // A run takes the keyboard's focus from the button that started it to Cancel, and gives it back when it ends.
  const starter = dry_run ? "dry-run" : "start";
  pass_focus(held, [by_id(page.rebuild_running ? "cancel" : starter)]);

  by_id("checks").replaceChildren(
    ...model.checks.map((check) => {
      const li = element("li", `check-${check.level}`);
      li.append(element("span", "ico", level_icon(check.level)), element("b", "", check.name), " ", element("span", "msg", check.message));
      return li;
    }),
  );
  by_id("steps").replaceChildren(
    ...model.steps.map((step) => {
      const li = element("li", `step-${step.state}`);
      let state = page_text(`state.${step.state}`);
      if (step.state === "running" && step.message) state = `${step.message} · ${state}`;
      li.append(element("span", "name", step_name(step.id, step.title)), element("span", "state", state));
      return li;
    }),
  );

  show_filled_parts();

  const fraction = overall_fraction(model);
  set_progress(by_id("bar"), fraction);
  let progress = "";
  if (page.rebuild_running && !dry_run) {
    progress = `${Math.floor(fraction * 100)}%`;
    const left = minutes_left(model, Date.now());
    if (left !== null) progress += ` · ${page_text("install.eta", { min: Math.max(1, Math.round(left)) })}`;
  }
  set_text(by_id("progress-text"), progress);

  if (exit_code !== null) {
    const msg = by_id("install-msg");
    msg.className = exit_code === 0 ? "msg ok" : "msg bad";
    show_message(msg, end_message(exit_code));
  }
}

/** Redraws the log box (its last entries, kept at its end when it was there) and the run card. */
function redraw(): void {
  redraw_pending = false;
  const box = by_id("log");
  const at_end = box.scrollHeight - box.scrollTop - box.clientHeight <= log_stick_px;
  box.textContent = model.log.slice(-log_lines_shown).join("\n");
  // The run card first: it shows the box once it has lines, and a hidden box cannot scroll.
  draw_rebuild_screen();
  if (at_end) box.scrollTop = box.scrollHeight;
}

function schedule_redraw(): void {
  if (redraw_pending) return;
  redraw_pending = true;
  requestAnimationFrame(redraw);
}

/** Registers the "rebuild-line" and "rebuild-exit" handlers (done while the module loads). */
export function listen_rebuild(after_exit: () => void): void {
  listen("rebuild-line", (line) => {
    feed(model, typeof line === "string" ? line : String(line), Date.now());
    // A line that comes after a successful install's exit does not reopen its steps.
    if (exit_code === 0 && !dry_run) finish(model);
    schedule_redraw();
  });
  listen("rebuild-exit", (code) => {
    page.rebuild_running = false;
    exit_code = typeof code === "number" ? code : -1;
    const installed = exit_code === 0 && !dry_run;
    if (installed) finish(model);
    redraw();
    after_exit();
    // A new install brings the game's language lists and trophy list.
    if (installed) {
      void fetch_game_languages();
      void fetch_trophies();
    }
  });
}
