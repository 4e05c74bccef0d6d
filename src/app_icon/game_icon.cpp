/*
 * Chooses the icon source from the built install or else the user's copy, keeps the composed icon
 * current through refresh, and puts its path into a game's environment.
 */
#include "app_icon/game_icon.h"

#include "app_icon/copy_art.h"
#include "app_icon/refresh.h"
#include "core/paths.h"
#include "core/settings.h"
#include "game_install/install.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace app_icon {

std::filesystem::path composed_icon_file() { return core::data_root() / "app-icon.png"; }

std::optional<std::filesystem::path> icon_source(const core::Settings& settings) {
  if (auto install = game_install::resolve_install(settings.install_dir); install && platform::is_file(install->icon))
    return std::filesystem::path(install->icon);
  std::filesystem::path copy_icon = copy_art(settings.game_paths).icon;
  if (platform::is_file(copy_icon)) return copy_icon;
  return std::nullopt;
}

std::optional<std::filesystem::path> composed_icon(const core::Settings& settings) {
  // With gameIcon off, refresh is skipped entirely, so no file is read or written.
  if (!settings.game_icon) return std::nullopt;
  return refresh(composed_icon_file(), icon_source(settings));
}

void game_window_icon(const core::Settings& settings, core::EnvPairs& env) {
  for (auto& [name, value] : env) {
    // Example: PS3_WINDOW_ICON=game becomes the composed icon's path; PS3_WINDOW_ICON=/x.png or
    // any other name stays unchanged, and "game" also stays when no icon exists.
    if (name != "PS3_WINDOW_ICON" || value != "game") continue;
    if (auto icon = composed_icon(settings)) value = platform::path_text(*icon);
  }
}

}  // namespace app_icon
