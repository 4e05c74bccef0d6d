// Finding TROPHY.TRP below the game files and merging the unlock times.

#include <fmt/format.h>

#include <system_error>

#include "core/text.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"
#include "trophies/trophies.h"

namespace trophies {
namespace {

namespace fs = std::filesystem;

// Far above any real trophy set; a link to a device or a huge file stops here.
constexpr std::uint64_t most_trp_bytes = 256ULL << 20;
constexpr std::uint64_t most_unlock_bytes = 16ULL << 20;

// The entries of a folder in the order the file system lists them; nothing when unreadable.
std::vector<fs::path> listed(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  // An error while listing stops the loop but keeps the entries already gathered.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) entries.push_back(it->path());
  return entries;
}

}  // namespace

// A locked trophy shows unlockedAt 0, and a trophy without an icon shows an empty icon string.
platform::Json to_json(const Trophy& trophy) {
  return {{"id", trophy.id},         {"grade", trophy.grade},   {"name", trophy.name},
          {"detail", trophy.detail}, {"hidden", trophy.hidden}, {"unlockedAt", trophy.unlocked_at},
          {"icon", trophy.icon}};
}

platform::Json to_json(const TrophyList& list) {
  platform::Json trophies = platform::Json::array();
  for (const Trophy& trophy : list.trophies) trophies.push_back(to_json(trophy));
  return {{"commId", list.comm_id}, {"title", list.title}, {"trophies", std::move(trophies)}};
}

std::optional<std::pair<fs::path, std::string>> find_trp(const fs::path& vfs) {
  // The disc layout's TROPDIR is searched first, then each installed game's TROPDIR in listing
  // order. The first folder holding TROPHY.TRP wins, and its name later gives the communication
  // id.
  std::vector<fs::path> candidates{vfs / "PS3_GAME/TROPDIR"};
  for (const fs::path& game : listed(vfs / "dev_hdd0/game")) candidates.push_back(game / "TROPDIR");
  for (const fs::path& candidate : candidates)
    for (const fs::path& folder : listed(candidate))
      if (platform::is_file(folder / "TROPHY.TRP"))
        return std::pair(folder / "TROPHY.TRP", platform::path_text(folder.filename()));
  return std::nullopt;
}

std::expected<TrophyList, std::string> list(const fs::path& vfs, const fs::path& gamedata, std::string_view language,
                                            bool with_icons) {
  auto found = find_trp(vfs);
  if (!found) return std::unexpected(std::string("no TROPHY.TRP in the installed game"));
  auto& [trp_path, folder] = *found;

  auto bytes = platform::read_regular_file(trp_path, most_trp_bytes);
  if (!bytes) return std::unexpected(bytes.error().text);
  auto table = trp_entries(*bytes);

  // The language's own description file is preferred; when the container lacks it, the default
  // TROP.SFM is tried.
  auto description = entry(*bytes, table, description_name(language));
  if (!description) description = entry(*bytes, table, "TROP.SFM");
  if (!description) return std::unexpected(std::string("TROPHY.TRP has no TROP.SFM"));

  TrophyList list = parse_description(platform::utf8_lossy(*description));
  // The id comes from the folder name, not from the description, and it also names the unlock file
  // read below.
  list.comm_id = comm_id(folder);

  std::vector<std::pair<std::uint32_t, std::uint64_t>> unlocked;
  // An unreadable or non-UTF-8 unlock file is not an error: every trophy then stays locked at 0.
  auto unlock_text = platform::read_regular_file(gamedata / "trophies" / (list.comm_id + ".json"), most_unlock_bytes);
  if (unlock_text && platform::is_utf8(*unlock_text)) unlocked = parse_unlocked(*unlock_text);

  for (Trophy& trophy : list.trophies) {
    // When an id is listed more than once, the first pair in file order gives the time.
    for (auto [id, time] : unlocked) {
      if (id == trophy.id) {
        trophy.unlocked_at = time;
        break;
      }
    }
    if (!with_icons) continue;
    // Icon members are named by the id padded to three digits: id 7 looks for TROP007.PNG and id
    // 1234 for TROP1234.PNG. A missing icon leaves the field empty.
    if (auto icon = entry(*bytes, table, fmt::format("TROP{:03}.PNG", trophy.id)))
      trophy.icon = "data:image/png;base64," + core::base64(*icon);
  }
  return list;
}

}  // namespace trophies
