/*
 * Looks for the store release at its fixed place under RPCS3's data folder and passes what its
 * PARAM.SFO says to the page as JSON; no title or version check happens here.
 */
#include "prepare/detect.h"

#include "core/paths.h"
#include "game_install/game_dir.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "sfo/sfo.h"

namespace prepare {
namespace fs = std::filesystem;

platform::Json to_json(const DetectedCopy& copy) {
  return platform::Json{
      {"gameDir", platform::text_or_null(copy.game_dir)},
      {"title", platform::text_or_null(copy.title)},
      {"appVer", platform::text_or_null(copy.app_ver)},
  };
}

DetectedCopy detect_rpcs3() {
  const fs::path game = core::rpcs3_dir() / "dev_hdd0" / "game" / game_install::store_title_id;
  const fs::path param = game / "PARAM.SFO";
  // Only the presence of PARAM.SFO as a file decides whether gameDir is set; title and appVer come
  // from sfo_text on whatever read_sfo returned.
  if (!platform::is_file(param)) return {};

  const auto param_sfo = sfo::read_sfo(param);
  return {platform::path_text(game), game_install::sfo_text(param_sfo, "TITLE"),
          game_install::sfo_text(param_sfo, "APP_VER")};
}

}  // namespace prepare
