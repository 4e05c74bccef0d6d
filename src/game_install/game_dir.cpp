/*
 * Finds the game folder under a folder the user picked and reads trimmed values from a parsed
 * PARAM.SFO.
 */
#include "game_install/game_dir.h"

#include "platform/files.h"
#include "platform/utf8.h"

namespace game_install {
namespace fs = std::filesystem;

std::optional<fs::path> resolve_game_dir(const fs::path& picked) {
  // The candidates are tried in this order, so a picked folder that itself holds PARAM.SFO wins
  // over any deeper match.
  const fs::path candidates[] = {
      picked,
      picked / store_title_id,
      picked / "game" / store_title_id,
      picked / "dev_hdd0" / "game" / store_title_id,
  };
  for (const auto& candidate : candidates) {
    if (platform::is_file(candidate / "PARAM.SFO")) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> sfo_text(const std::optional<sfo::SfoMap>& values, const std::string& key) {
  if (!values) return std::nullopt;
  auto found = values->find(key);
  // A missing key yields nullopt, while a present but blank value yields an empty text.
  if (found == values->end()) return std::nullopt;
  return std::string(platform::trim(found->second));
}

}  // namespace game_install
