#include "prepare/detect.h"

#include <system_error>

#include "platform/utf8.h"
#include "prepare/game_dir.h"
#include "saves/sfo.h"

namespace prepare {
namespace fs = std::filesystem;
namespace {

platform::Json text_or_null(const std::optional<std::string>& text) {
  return text ? platform::Json(*text) : platform::Json(nullptr);
}

std::optional<std::string> trimmed(const std::optional<saves::SfoMap>& sfo, const std::string& key) {
  if (!sfo) return std::nullopt;
  auto found = sfo->find(key);
  if (found == sfo->end()) return std::nullopt;
  return std::string(platform::trim(found->second));
}

}  // namespace

platform::Json to_json(const DetectedCopy& copy) {
  return platform::Json{
      {"gameDir", text_or_null(copy.game_dir)},
      {"title", text_or_null(copy.title)},
      {"appVer", text_or_null(copy.app_ver)},
  };
}

DetectedCopy detect_rpcs3() {
  const fs::path game = rpcs3_dir() / "dev_hdd0" / "game" / store_title_id;
  const fs::path param = game / "PARAM.SFO";
  std::error_code ec;
  if (!fs::is_regular_file(param, ec)) return {};

  const auto sfo = saves::read_sfo(param);
  return {platform::path_text(game), trimmed(sfo, "TITLE"), trimmed(sfo, "APP_VER")};
}

}  // namespace prepare
