#include "prepare/game_dir.h"

#include <system_error>

#include "saves/slots.h"

namespace prepare {
namespace fs = std::filesystem;

std::optional<fs::path> resolve_game_dir(const fs::path& picked) {
  const fs::path candidates[] = {
      picked,
      picked / store_title_id,
      picked / "game" / store_title_id,
      picked / "dev_hdd0" / "game" / store_title_id,
  };
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(candidate / "PARAM.SFO", ec)) return candidate;
  }
  return std::nullopt;
}

// The saves module keeps the one definition, since it cannot depend on this one.
fs::path rpcs3_dir() { return saves::rpcs3_dir(); }

}  // namespace prepare
