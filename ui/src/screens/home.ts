// The home view: status refresh, drawing from the status copy, its buttons.
import { invoke, error_text, fire } from "../bridge";
import { by_id, element, set_text, show } from "../dom";
import { page_text, set_text_key, show_message, table_text, type Message } from "../i18n";
import { date_text, date_text_of } from "../format";
import { page } from "../state";
import { game_running, set_game_running, start_game, stop_game } from "../game";
import { draw_report_hint } from "./diagnostics";
import { draw_update_card, start_update_check } from "./updates";
import { draw_steam_buttons, fetch_steam_status, wire_steam } from "./steam";
import { keep_focus } from "../focus";

const default_title = "quORVANE 2";
const title_id = "QZRV41729";

/** A URL made safe to stand inside a double-quoted CSS url(). */
function css_url(url: string): string {
  return url.replace(/["\\\n\r]/g, (c) => encodeURIComponent(c));
}

/** `get_status`, the flags, the home view and the Finder-icon row; then the update check and Steam status. */
export async function status_refresh(): Promise<void> {
  try {
    page.status = await invoke("get_status");
  } catch (e) {
    set_home_message(error_text(e));
    return;
  }
  set_game_running(page.status?.gameRunning === true);
  if (page.status?.rebuildRunning === true) page.rebuild_running = true;
  draw_home();
  draw_finder_icon_row();
  void start_update_check();
  void fetch_steam_status();
}

/** Writes the home message line; it is hidden while empty. */
export function set_home_message(message: Message): void {
  show_message(by_id("home-msg"), message);
}

/** Draws the home view from the status copy; nothing before the first refresh. */
export function draw_home(): void {
  const status = page.status;
  if (!status) return;
  const install = status.install ?? null;
  const supported = status.hostSupported === true;
  show(by_id("installed-actions"), install !== null);
  show(by_id("not-installed"), install === null);

  const cover = by_id<HTMLImageElement>("cover");
  if (status.icon) cover.src = status.icon;
  else cover.removeAttribute("src");
  show(cover, Boolean(status.icon));
  by_id("hero-art").style.backgroundImage = status.background ? `url("${css_url(status.background)}")` : "";
  by_id("hero").classList.toggle("no-art", !status.background);

  set_text(by_id("game-title"), install?.title || default_title);
  set_text(by_id("game-id"), !install ? "" : install.appVer ? `${title_id} · ${page_text("home.version")} ${install.appVer}` : title_id);
  const meta: string[] = [];
  if (install?.builtAt) meta.push(`${page_text("home.builtAt")} ${date_text_of(install.builtAt)}`);
  if (install?.layout === "dev") meta.push(page_text("home.devTree"));
  if (install?.portCommit) meta.push(`port ${install.portCommit}`);
  set_text(by_id("game-meta"), meta.join(" · "));

  const play = by_id<HTMLButtonElement>("play");
  set_text_key(by_id("play-label"), game_running() ? "home.stop" : "home.play");
  play.classList.toggle("stop", game_running());
  play.disabled = page.rebuild_running || !supported;
  show(by_id("run-state"), game_running());
  show(by_id("make-shortcut"), Boolean(status.appBundle) && status.os === "macos" && install !== null);
  draw_steam_buttons();
  draw_status_list();
  draw_report_hint();
  show(by_id("home-unsupported"), !supported);
  show(by_id("go-install"), supported);
  draw_update_card();
  draw_save_info();
}

function draw_status_list(): void {
  const status = page.status!;
  const install = status.install ?? null;
  const list = by_id("status-list");
  list.replaceChildren();
  const add = (key: string, value: string, cls = "") => {
    list.append(element("dt", "", page_text(key)), element("dd", cls, value));
  };
  let state = "home.st.notInstalled";
  if (page.rebuild_running) state = "home.st.rebuilding";
  else if (game_running()) state = page.session_live ? "home.st.diag" : "home.st.running";
  else if (install) state = install.layout === "dev" ? "home.st.dev" : "home.st.installed";
  add("home.st.state", page_text(state), install || game_running() ? "ok-text" : "warn-text");
  if (install?.appVer) add("home.st.version", `${title_id} ${install.appVer}`);
  if (install?.builtAt) add("home.st.built", date_text_of(install.builtAt));
  if (install?.portCommit) add("home.st.port", install.portCommit);
  add("home.st.folder", (status.installDir ?? "").replace(/^\/Users\/[^/]+/, "~"));
}

function draw_save_info(): void {
  const box = by_id("save-info");
  box.replaceChildren();
  const save = page.status?.lastSave;
  if (!save) {
    box.append(element("p", "muted", page_text("home.noSave")));
    return;
  }
  box.append(element("strong", "", save.subtitle || save.title || ""));
  const detail = (save.detail ?? "").split("\n").filter((s) => s !== "").join(" · ");
  box.append(element("p", "", detail));
  box.append(element("p", "small muted", save.modified ? date_text(save.modified) : ""));
}

/** The Finder-icon row of the Graphics view, with an optional message. */
export function draw_finder_icon_row(message?: Message): void {
  const status = page.status;
  if (!status) return;
  const visible = Boolean(status.appBundle) && status.os === "macos" && (Boolean(status.icon) || status.finderIcon === true);
  show(by_id("finder-icon-row"), visible);
  set_text_key(by_id("finder-icon"), status.finderIcon ? "settings.finderIconUnset" : "settings.finderIconSet");
  show_message(by_id("finder-icon-msg"), message ?? table_text("settings.finderIconHint"));
}

/** Sets or removes the app's custom Finder icon, the opposite of what the status copy says. */
async function toggle_finder_icon(): Promise<void> {
  if (!page.status) return;
  const button = by_id<HTMLButtonElement>("finder-icon");
  button.disabled = true;
  try {
    const has_icon = await invoke("finder_icon", { set: !page.status.finderIcon });
    if (page.status) page.status.finderIcon = has_icon === true;
    draw_finder_icon_row(table_text("settings.finderIconDone"));
  } catch (e) {
    draw_finder_icon_row(table_text("settings.finderIconFailed", { e: error_text(e) }));
  }
  button.disabled = false;
}

/** Writes the Desktop play shortcut. */
async function make_play_shortcut(): Promise<void> {
  const button = by_id<HTMLButtonElement>("make-shortcut");
  button.disabled = true;
  try {
    const path = await invoke("create_play_shortcut");
    set_home_message(table_text("home.shortcutDone", { path }));
  } catch (e) {
    set_home_message(table_text("home.shortcutFailed", { e: error_text(e) }));
  }
  button.disabled = false;
}

/** Wires the home view's buttons (done while the module loads). */
export function wire_home(go_install: () => void, go_saves: () => void): void {
  by_id("play").addEventListener("click", () => {
    if (game_running()) {
      stop_game();
    } else {
      void start_game(false);
    }
  });
  const shortcut = by_id("make-shortcut");
  shortcut.addEventListener("click", () => void keep_focus(shortcut, make_play_shortcut));
  // Removing the icon hides the row when the copy has no icon to set again.
  const finder_icon = by_id("finder-icon");
  finder_icon.addEventListener("click", () => {
    void keep_focus(finder_icon, toggle_finder_icon, () => [by_id("game-icon")]);
  });
  wire_steam();
  by_id("go-install").addEventListener("click", go_install);
  by_id("go-saves").addEventListener("click", go_saves);
  by_id("open-log").addEventListener("click", () => {
    invoke("log_paths")
      .then((p) => p.game && fire("reveal", { path: p.game }))
      .catch(() => undefined);
  });
  by_id("open-saves").addEventListener("click", () => {
    invoke("log_paths")
      .then((p) => {
        const path = page.status?.lastSave?.folder || p.saves;
        if (path) fire("reveal", { path });
      })
      .catch(() => undefined);
  });
}
