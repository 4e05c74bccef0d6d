/*
 * Finds the picture the app icon is composed from, keeps the composed icon in the data folder up
 * to date, and puts it into a game's launch environment. composed_icon checks the gameIcon
 * setting, picks a source through icon_source, and passes both paths to refresh.
 */
#include "app_icon/composed.h"

#include <sys/stat.h>

#include "app_icon/copy_art.h"
#include "app_icon/refresh.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/utf8.h"
#include "prepare/install.h"

namespace app_icon {
namespace {

bool regular_file_at(const std::filesystem::path& path) {
  struct stat st {};
  // The empty-path test short-circuits before stat. stat follows links, and folders or special
  // files fail S_ISREG.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::filesystem::path composed_icon_file() { return core::data_root() / "app-icon.png"; }

std::optional<std::filesystem::path> icon_source(const core::Settings& settings) {
  if (auto install = prepare::resolve_install(settings.install_dir); install && regular_file_at(install->icon))
    return std::filesystem::path(install->icon);
  std::filesystem::path copy_icon = copy_art(settings.game_paths).icon;
  if (regular_file_at(copy_icon)) return copy_icon;
  return std::nullopt;
}

std::optional<std::filesystem::path> composed_icon(const core::Settings& settings) {
  if (!settings.game_icon) return std::nullopt;
  return refresh(composed_icon_file(), icon_source(settings));
}

void game_window_icon(const core::Settings& settings, core::EnvPairs& env) {
  for (auto& [name, value] : env) {
    if (name != "PS3_WINDOW_ICON" || value != "game") continue;
    if (auto icon = composed_icon(settings)) value = platform::path_text(*icon);
  }
}

}  // namespace app_icon
