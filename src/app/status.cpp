/*
 * Builds the page's status record and serves it as the get_status command. Each call reads the
 * settings, the install or the copy's art, the last save, the game and rebuild pids, and the
 * bundle fresh. to_json maps each field to its camel-case key and writes absent optionals as null.
 */
#include "app/status.h"

#include "app_icon/copy_art.h"
#include "core/app_state.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/shell.h"
#include "game_install/install.h"
#include "platform/bundle.h"
#include "platform/utf8.h"
#include "saves/slots.h"
#include "tools/tools.h"

namespace app {

using core::App;
using core::Args;
using core::Command;
using core::Result;
using core::Runs;
namespace {

// A picture as a data URL; an empty path or an unreadable file gives null.
std::optional<std::string> picture(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return core::data_url(path, "image/png");
}

}  // namespace

platform::Json to_json(const Status& status) {
  return platform::Json{
      {"installDir", status.install_dir},
      {"install", status.install},
      {"installError", platform::text_or_null(status.install_error)},
      {"icon", platform::text_or_null(status.icon)},
      {"background", platform::text_or_null(status.background)},
      {"lastSave", status.last_save},
      {"gameRunning", status.game_running},
      {"rebuildRunning", status.rebuild_running},
      {"rebuildScript", platform::text_or_null(status.rebuild_script)},
      {"dataRoot", status.data_root},
      {"defaultInstallDir", status.default_install_dir},
      {"hostSupported", status.host_supported},
      {"os", status.os},
      {"appBundle", platform::text_or_null(status.app_bundle)},
      {"finderIcon", status.finder_icon},
  };
}

Status get_status(App& app) {
  Status status;
  const core::Settings settings = core::load_settings_file();
  status.install_dir = settings.install_dir;

  std::string icon_path;
  std::string background_path;
  // When the install does not resolve, its error is reported and the art falls back to ICON0.PNG
  // and PIC1.PNG from the first game copy that has them; with neither, both paths stay empty and
  // picture answers null.
  if (auto install = game_install::resolve_install(settings.install_dir)) {
    status.install = game_install::to_json(*install);
    icon_path = install->icon;
    background_path = install->background;
  } else {
    status.install_error = install.error();
    auto art = app_icon::copy_art(settings.game_paths);
    icon_path = art.icon;
    background_path = art.background;
  }
  status.icon = picture(icon_path);
  status.background = picture(background_path);

  // This only starts a sync thread, or does nothing when no hook is wired, so composing the icon
  // does not hold up the status answer.
  core::sync_app_icon(app);
  const auto bundle = platform::app_bundle();
  auto save = saves::last_save(settings);
  status.last_save = save ? saves::to_json(*save) : platform::Json(nullptr);

  // Held until the record is complete, so a half-started game or rebuild
  // never reads as not running.
  auto game = app.state.game_pid.lock();
  // Taking rebuild_pid while holding game_pid is the allowed game_pid -> rebuild_pid order; the
  // reverse order would abort when lock-order checks are compiled in.
  auto rebuild = app.state.rebuild_pid.lock();
  status.game_running = game->has_value();
  status.rebuild_running = rebuild->has_value();

  // rebuild_script stays null when the resource folder holds no rebuild script.
  if (auto script = tools::rebuild_script_in(app.shell.resource_dir())) {
    status.rebuild_script = platform::path_text(*script);
  }
  status.data_root = platform::path_text(core::data_root());
  status.default_install_dir = platform::path_text(core::default_install_dir());
  // Outside an .app bundle, app_bundle stays null and finder_icon stays false.
  if (bundle) {
    status.finder_icon = platform::has_finder_icon(*bundle);
    status.app_bundle = platform::path_text(*bundle);
  }
  return status;
}

std::vector<Command> status_commands() {
  return {
      {"get_status", Runs::task, [](const Args&, App& app) -> Result { return to_json(get_status(app)); }},
  };
}

}  // namespace app
