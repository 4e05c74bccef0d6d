// Install and rebuild screen: the copy, the install folder and the rebuild output.
import { ask, invoke, error_text, fire, listen } from "../bridge";
import { by_id, set_text, show } from "../dom";
import { page_text } from "../i18n";
import { page } from "../state";
import { schedule_save } from "./settings_form";
import { prereqs_ok } from "./prereqs";

interface DetectedCopy {
  gameDir?: string | null;
  title?: string | null;
  appVer?: string | null;
}

let copy_facts: DetectedCopy | null = null;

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
    found = await invoke<DetectedCopy | null>("detect_rpcs3");
  } catch (e) {
    if (!quiet) set_text(by_id("install-msg-top"), error_text(e));
    return;
  }
  if (found?.gameDir) {
    by_id<HTMLTextAreaElement>("game-paths").value = found.gameDir;
    sync_form();
    copy_facts = found;
    draw_copy_summary();
    set_text(by_id("install-msg-top"), page_text("install.detected"));
  } else if (!quiet) {
    set_text(by_id("install-msg-top"), page_text("install.notDetected"));
  }
}

/** Starts a real install or a check run, after the checks the screen makes first. */
export async function start_rebuild(dry_run: boolean): Promise<void> {
  sync_form();
  const msg = by_id("install-msg");
  if (page.status && page.status.hostSupported === false) return set_text(msg, page_text("unsupported.title"));
  if (!page.status?.rebuildScript) return set_text(msg, page_text("install.noScript"));
  const games = page.settings.gamePaths;
  if (games.length === 0) return set_text(msg, page_text("install.needInputs"));
  if (!dry_run && prereqs_ok() === false) {
    const go_on = await ask(page_text("install.askMissing"), { title: page_text("install.start"), kind: "warning" });
    if (!go_on) return;
  }
  by_id("log").replaceChildren();
  set_text(msg, "");
  const req = {
    games,
    out: page.settings.installDir,
    dryRun: dry_run,
    force: by_id<HTMLInputElement>("force").checked,
  };
  try {
    await invoke("start_rebuild", { req });
    page.rebuild_running = true;
  } catch (e) {
    set_text(msg, error_text(e));
  }
  draw_rebuild_screen();
}

/** Wires the copy search and the run card's buttons (done while the module loads). */
export function wire_run_card(): void {
  by_id("detect").addEventListener("click", () => void detect(false));
  by_id("start").addEventListener("click", () => void start_rebuild(false));
  by_id("dry-run").addEventListener("click", () => void start_rebuild(true));
  by_id("cancel").addEventListener("click", () => fire("cancel_rebuild"));
}

/** Redraws the rebuild screen's state from the flags. */
export function draw_rebuild_screen(): void {
  show(by_id("cancel"), page.rebuild_running);
  by_id<HTMLButtonElement>("start").disabled = page.rebuild_running;
  by_id<HTMLButtonElement>("dry-run").disabled = page.rebuild_running;
}

/** Registers the "rebuild-line" and "rebuild-exit" handlers (done while the module loads). */
export function listen_rebuild(after_exit: () => void): void {
  listen<string>("rebuild-line", (line) => {
    by_id("log").append(document.createTextNode(`${line}\n`));
  });
  listen<number>("rebuild-exit", (code) => {
    page.rebuild_running = false;
    set_text(by_id("install-msg"), code === 0 ? page_text("install.done") : page_text("install.failed", { code }));
    draw_rebuild_screen();
    after_exit();
  });
}
