#pragma once

#include <string>
#include <vector>

namespace app_icon {

/// The pictures of the user's copy: ICON0.PNG and the PIC1.PNG beside it
/// (PIC1.PNG not tested); both empty when no copy has an ICON0.PNG.
struct CopyArt {
  std::string icon;
  std::string background;

  bool operator==(const CopyArt&) const = default;
};

/// The art of the first copy in `gamePaths` whose game folder, or its PS3_GAME,
/// holds ICON0.PNG.
CopyArt copy_art(const std::vector<std::string>& game_paths);

}  // namespace app_icon
