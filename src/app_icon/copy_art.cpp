/*
 * Scans the user's game paths in order, trimmed, for the first copy that has ICON0.PNG.
 */
#include "app_icon/copy_art.h"

#include <filesystem>

#include "game_install/game_dir.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace app_icon {
namespace fs = std::filesystem;

CopyArt copy_art(const std::vector<std::string>& game_paths) {
  for (const auto& entry : game_paths) {
    const fs::path picked(std::string(platform::trim(entry)));
    if (!platform::is_dir(picked)) continue;
    const auto game_dir = game_install::resolve_game_dir(picked);
    if (!game_dir) continue;
    // The game folder is tried before its PS3_GAME, and the first hit returns; the PIC1.PNG path
    // is given even when that file is absent.
    for (const fs::path& dir : {*game_dir, *game_dir / "PS3_GAME"}) {
      if (platform::is_file(dir / "ICON0.PNG")) {
        return {platform::path_text(dir / "ICON0.PNG"), platform::path_text(dir / "PIC1.PNG")};
      }
    }
  }
  return {};
}

}  // namespace app_icon
