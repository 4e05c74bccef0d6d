#include "prepare/detect.h"

#include "game_install/game_dir.h"
#include "platform/files.h"
#include "platform/utf8.h"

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
  const fs::path game = game_install::rpcs3_dir() / "dev_hdd0" / "game" / game_install::store_title_id;
  const fs::path param = game / "PARAM.SFO";
  if (!platform::is_file(param)) return {};

  const auto sfo = saves::read_sfo(param);
  return {platform::path_text(game), game_install::sfo_text(sfo, "TITLE"), game_install::sfo_text(sfo, "APP_VER")};
}

}  // namespace prepare
