/*
 * Creates the play shortcut on the user's Desktop. The bundle is written first with the launcher's
 * own icon file. Then, when the saved settings yield a composed game icon, that icon is set on the
 * bundle from the main thread. The wrapper looks up the running launcher bundle, and the `_from`
 * variant takes it as a parameter instead.
 */
#include "play_shortcut/shortcut.h"

#include <cstdio>

#include <fmt/format.h>

#include "app_icon/finder.h"
#include "app_icon/game_icon.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/shell.h"
#include "platform/bundle.h"
#include "platform/utf8.h"
#include "play_shortcut/bundle_writer.h"

namespace play_shortcut {

std::expected<std::string, std::string> create_play_shortcut(core::App& app) {
  return create_play_shortcut_from(app, platform::app_bundle());
}

std::expected<std::string, std::string> create_play_shortcut_from(
    core::App& app, const std::optional<std::filesystem::path>& launcher) {
  // Fails before anything is written when not running from a bundle.
  if (!launcher) return std::unexpected(std::string(app_icon::not_in_bundle));
  auto bundle =
      write_kind(core::home_dir() / "Desktop", app.shell.bundle_identifier(), bundle_icns(*launcher), Kind::play);
  if (!bundle) return std::unexpected(std::move(bundle.error().text));

  if (auto icon = app_icon::composed_icon(core::load_settings_file())) {
    std::expected<void, std::string> outcome;
    // The icon is set on the main thread while this task blocks until it has run. A false return
    // means the main thread could no longer run it, and the command then fails even though the
    // bundle already exists.
    if (!core::run_on_main_and_wait(app.shell, [&] { outcome = app_icon::set_finder_icon(*bundle, icon); }))
      return std::unexpected(std::string(app_icon::main_thread_gone));
    // The shortcut works without its icon, so this is no failure of the command.
    if (!outcome) fmt::print(stderr, "[launcher] Play shortcut icon: {}\n", outcome.error());
  }
  return platform::path_text(*bundle);
}

}  // namespace play_shortcut
