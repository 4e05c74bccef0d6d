/*
 * Finds save slots on disk and turns each into a `Slot` record. `store_slots` walks a store's
 * users, `scan_slots` takes the sorted slot folders of one save-data folder, and `scan_slot` reads
 * one folder's files, PARAM.SFO values, modification time, size, STATE hash and optional icon. The
 * public `slots_in` and `list_slots` overloads differ only in whether the icon budget is the
 * caller's shared one, a fresh one or none. Path building for `Locations`, name checks for users
 * and slots, the FNV-1a hash and the JSON forms sit beside them. `last_save` finds the newest port
 * slot from file times alone and scans only that one.
 */
#include "saves/slots.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/core.h>

#include "core/paths.h"
#include "core/settings.h"
#include "core/text.h"
#include "graphics/png.h"
#include "platform/depth_first.h"
#include "platform/file_time.h"
#include "platform/folders.h"
#include "platform/json.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"
#include "sfo/sfo.h"

namespace saves {
namespace {

namespace fs = std::filesystem;

// ASCII only, independent of locale, unlike `std::isdigit`.
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Any other byte, including every byte of a multi-byte UTF-8 character, makes a name fail
// `valid_slot`.
bool id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || ascii_digit(c) || c == '-' || c == '_';
}

// Folder names in the listing, each with whether it is a folder (links followed).
std::vector<std::pair<std::string, bool>> list_names(const fs::path& folder) {
  std::vector<std::pair<std::string, bool>> names;
  std::error_code ec;
  // An error opening or advancing the iterator ends the listing and keeps the names gathered so
  // far; a missing folder yields none.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // `directory_entry::is_directory` follows links, so a link to a folder counts; an error
    // reading the type marks the entry as not a folder.
    const bool is_dir = it->is_directory(type_ec);
    names.emplace_back(it->path().filename().string(), is_dir && !type_ec);
  }
  return names;
}

// Always 16 lowercase digits, zero-padded: 0xabc becomes "0000000000000abc".
std::string hex16(std::uint64_t value) { return fmt::format("{:016x}", value); }

// What a scan reads beyond the slot's files, names and times.
struct ScanParts {
  IconBudget* icons = nullptr;  // none: no icons
  // On unless a caller turns it off, as `last_save` does.
  bool state_hash = true;
};

/// ICON0.PNG as a data URL when it is a save icon that fits the budget.
std::optional<std::string> slot_icon(const fs::path& file, IconBudget& budget) {
  constexpr std::string_view prefix = "data:image/png;base64,";
  // Base64 makes 4 characters of every 3 bytes: a file too large for what is
  // left is not read.
  const std::uint64_t room = budget.left > prefix.size() ? (budget.left - prefix.size()) / 4 * 3 : 0;
  // The read is capped at the smaller of the per-icon limit and what the remaining budget could
  // still hold once encoded; in the example above that is 262,144 bytes.
  auto bytes = platform::read_regular_file(file, std::min(icon_max_bytes, room));
  if (!bytes) return std::nullopt;
  // Only bytes that `png_size` accepts, with both sides from 1 to `icon_max_side`, become an icon.
  const auto size = graphics::png_size(*bytes);
  if (!size || size->width == 0 || size->height == 0 || size->width > icon_max_side || size->height > icon_max_side)
    return std::nullopt;
  std::string url = std::string(prefix) + core::base64(*bytes);
  // Base64 rounds up to whole 4-character groups, so the exact URL length is checked again before
  // the budget is charged; a rejected icon takes nothing from it.
  if (url.size() > budget.left) return std::nullopt;
  budget.left -= url.size();
  return url;
}

// When the slot was last written: its STATE, else its PARAM.SFO, else its
// newest file (of `files`, or of a walk made only then when none are given).
std::uint64_t slot_modified(const fs::path& folder, const walk::Files* files = nullptr) {
  // `mtime` gives 0 for a file it cannot read, so 0 here means "try the next source".
  std::uint64_t modified = mtime(folder / "STATE");
  if (modified == 0) modified = mtime(folder / "PARAM.SFO");
  if (modified != 0) return modified;
  walk::Files walked;
  // A walk is made only when neither file has a time and no list was passed, which keeps
  // `last_save`'s pass over every slot cheap.
  if (!files) walk::go(folder, "", walked);
  // A folder holding no regular files and neither file gives 0.
  for (const auto& [relative, path] : files ? *files : walked) modified = std::max(modified, mtime(path));
  return modified;
}

Slot scan_slot(const fs::path& folder, std::string name, Side side, std::string_view user, ScanParts parts) {
  Slot slot;
  slot.side = side;
  slot.user = std::string(user);
  slot.name = std::move(name);
  slot.path = folder;

  walk::Files files;
  // One walk feeds the modification time, the size and the file count.
  walk::go(folder, "", files);

  sfo::SfoMap values;
  if (auto bytes = sfo::read_param_file(folder / "PARAM.SFO")) {
    values = sfo::sfo_values(*bytes);
    // `sfo` becomes "binary" when `psf_parse` accepts the bytes, "text" for any other readable
    // file, and stays "none" when PARAM.SFO cannot be read; `sfo_values` makes the same choice for
    // the values.
    slot.sfo = sfo::psf_parse(*bytes) ? "binary" : "text";
  }

  // Passing the walked files spares `slot_modified` a second walk.
  slot.modified = slot_modified(folder, &files);

  // Slots scanned earlier draw on the same budget first, so later ones in name order may get no
  // icon.
  if (parts.icons) slot.icon = slot_icon(folder / "ICON0.PNG", *parts.icons);

  slot.size = walk::size(files);
  slot.files = std::uint32_t(files.size());

  if (parts.state_hash) {
    // A STATE that cannot be read leaves the hash empty, which `to_json` writes as null.
    if (auto hash = file_hash(folder / "STATE")) slot.state_hash = hex16(*hash);
  }

  // A missing key gives empty text; a present one is cut by `json_text_head` to the byte bound,
  // measured as JSON text.
  auto value = [&](const char* key, std::size_t max_bytes) {
    auto found = values.find(key);
    return found == values.end() ? std::string() : std::string(platform::json_text_head(found->second, max_bytes));
  };
  slot.title = value("TITLE", title_max_bytes);
  slot.subtitle = value("SUB_TITLE", subtitle_max_bytes);
  slot.detail = value("DETAIL", detail_max_bytes);
  return slot;
}

std::vector<Slot> scan_slots(const fs::path& savedata, Side side, std::string_view user, ScanParts parts) {
  std::vector<Slot> slots;
  // `slot_folders` returns names sorted by bytes, so the slots come back in that order.
  for (const std::string& name : slot_folders(savedata)) {
    slots.push_back(scan_slot(savedata / name, name, side, user, parts));
  }
  return slots;
}

std::vector<Slot> store_slots(const Locations& locations, Side side, ScanParts parts) {
  // The port has one fixed user; the emulator side joins every user's slots, users ascending.
  if (side == Side::port) return scan_slots(locations.port_savedata(), Side::port, port_user, parts);
  std::vector<Slot> all;
  for (const std::string& user : rpcs3_users(locations)) {
    auto slots = scan_slots(locations.rpcs3_savedata(user), Side::rpcs3, user, parts);
    all.insert(all.end(), std::make_move_iterator(slots.begin()), std::make_move_iterator(slots.end()));
  }
  return all;
}

}  // namespace

// Any value other than `Side::port` gives "rpcs3".
std::string_view side_text(Side side) { return side == Side::port ? "port" : "rpcs3"; }

// Exact, case-sensitive match: "Port" gives nullopt.
std::optional<Side> parse_side(std::string_view text) {
  if (text == "port") return Side::port;
  if (text == "rpcs3") return Side::rpcs3;
  return std::nullopt;
}

fs::path Locations::port_savedata() const { return gamedata / "dev_hdd0/home" / port_user / "savedata"; }

fs::path Locations::rpcs3_savedata(std::string_view user) const { return rpcs3_homes / user / "savedata"; }

fs::path Locations::port_trophies() const { return gamedata / "trophies"; }

platform::Json to_json(const Slot& slot) {
  platform::Json json = platform::Json::object();
  json["side"] = side_text(slot.side);
  json["user"] = slot.user;
  // Folder names need not be valid UTF-8, so invalid sequences are replaced for JSON.
  json["name"] = platform::utf8_lossy(slot.name);
  json["path"] = platform::path_text(slot.path);
  json["title"] = slot.title;
  json["subtitle"] = slot.subtitle;
  json["detail"] = slot.detail;
  json["modified"] = slot.modified;
  json["size"] = slot.size;
  json["files"] = slot.files;
  // An absent icon or hash becomes JSON null rather than a missing key, so every record has the
  // same keys.
  json["icon"] = slot.icon ? platform::Json(*slot.icon) : platform::Json(nullptr);
  json["stateHash"] = slot.state_hash ? platform::Json(*slot.state_hash) : platform::Json(nullptr);
  json["sfo"] = slot.sfo;
  return json;
}

platform::Json to_json(const SaveInfo& info) {
  platform::Json json = platform::Json::object();
  json["title"] = info.title;
  json["subtitle"] = info.subtitle;
  json["detail"] = info.detail;
  json["modified"] = info.modified;
  json["folder"] = platform::path_text(info.folder);
  return json;
}

// Each byte is XORed in as unsigned, then the hash is multiplied by the 64-bit FNV prime modulo
// 2^64; continuing over pieces gives the same result as one call over their concatenation.
std::uint64_t fnv1a_add(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= std::uint8_t(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::uint64_t fnv1a(std::string_view bytes) { return fnv1a_add(fnv1a_basis, bytes); }

std::optional<std::uint64_t> file_hash(const fs::path& path) {
  std::uint64_t hash = fnv1a_basis;
  // The hash grows in the callback piece by piece; a failed read throws the partial hash away.
  auto read = platform::read_regular_pieces(path, [&](std::string_view piece) { hash = fnv1a_add(hash, piece); });
  if (!read) return std::nullopt;
  return hash;
}

Locations save_locations(const core::Settings& settings) {
  // Emulator homes sit under its "dev_hdd0/home", backups under the data root's "save-backups".
  return Locations{core::gamedata_root(settings.extra_env), core::rpcs3_dir() / "dev_hdd0/home",
                   core::data_root() / "save-backups"};
}

bool valid_user(std::string_view name) {
  // Example: "00000001" passes; "0000001" (7 bytes) and "0000000a" fail.
  return name.size() == 8 && std::all_of(name.begin(), name.end(), ascii_digit);
}

std::expected<fs::path, std::string> savedata_dir(const Locations& locations, Side side, std::string_view user) {
  if (side == Side::port) return locations.port_savedata();
  // Checking the user before joining it to the path keeps names such as ".." or ones with
  // separators out of the result.
  if (!valid_user(user)) return std::unexpected(core::quoted(user) + ": not an RPCS3 user folder");
  return locations.rpcs3_savedata(user);
}

std::vector<std::string> rpcs3_users(const Locations& locations) {
  std::vector<std::string> users;
  // Entries that are not folders, or whose names are not 8 digits, are skipped; sorting makes the
  // order independent of listing order.
  for (auto& [name, is_dir] : list_names(locations.rpcs3_homes)) {
    if (is_dir && valid_user(name)) users.push_back(std::move(name));
  }
  std::sort(users.begin(), users.end());
  return users;
}

bool valid_slot(std::string_view name) {
  // Bounds are in bytes; both prefixes are 9 bytes long, so at least one more character must
  // follow.
  if (name.size() < 10 || name.size() > 64) return false;
  if (!std::all_of(name.begin(), name.end(), id_char)) return false;
  return name.starts_with("WXKD27403") || name.starts_with("QZRV41729");
}

std::string not_a_slot(std::string_view name) { return core::quoted(name) + ": not an quORVANE 2 save folder"; }

void walk::go(const fs::path& folder, const std::string& prefix, Files& files) {
  // A folder that cannot be listed adds nothing; the walk goes on beside it.
  auto list =
      [](const platform::OpenFolder& dir) -> std::expected<std::vector<platform::FolderEntry>, platform::Error> {
    // A listing error becomes an empty list, so `depth_first` sees an empty folder and the walk
    // continues.
    return platform::list_entries(dir).value_or(std::vector<platform::FolderEntry>{});
  };
  // Only regular files are recorded, under `prefix` joined with "/"; the returned flag is true
  // only for directories, the one type the walk may enter.
  auto visit = [&](const platform::TreeStep& step) -> std::expected<bool, platform::Error> {
    if (step.type == fs::file_type::regular) {
      const std::string relative(step.relative);
      files.emplace_back(prefix.empty() ? relative : prefix + "/" + relative, fs::path(step.path));
    }
    return step.type == fs::file_type::directory;
  };
  // Nothing is done on leaving a folder.
  auto leave = [](const platform::TreeStep&) -> std::expected<void, platform::Error> { return {}; };
  (void)platform::depth_first(folder, list, visit, leave);
}

std::uint64_t walk::size(const Files& files) {
  std::uint64_t total = 0;
  for (const auto& [relative, path] : files) {
    std::error_code ec;
    const auto bytes = fs::file_size(path, ec);
    // A file whose size cannot be read, such as one removed since the walk, adds nothing.
    if (!ec) total += bytes;
  }
  return total;
}

std::uint64_t mtime(const fs::path& path) {
  auto facts = platform::file_facts(path);
  if (!facts) return 0;
  // A time that `unix_secs` cannot give, such as one before 1970, becomes 0.
  return facts->modified.unix_secs().value_or(0);
}

std::vector<std::string> slot_folders(const fs::path& savedata) {
  std::vector<std::string> names;
  for (auto& [name, is_dir] : list_names(savedata)) {
    if (is_dir && valid_slot(name)) names.push_back(std::move(name));
  }
  // Sorted by bytes, the same order `scan_slots` reports.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<Slot> slots_in(const fs::path& savedata, Side side, std::string_view user, IconBudget& icons) {
  // Designated initialisation leaves `state_hash` on.
  return scan_slots(savedata, side, user, ScanParts{.icons = &icons});
}

std::vector<Slot> slots_in(const fs::path& savedata, Side side, std::string_view user, bool with_icons) {
  // A fresh budget per call: this call alone may use up to `icons_max_text`.
  IconBudget icons;
  return scan_slots(savedata, side, user, ScanParts{.icons = with_icons ? &icons : nullptr});
}

std::vector<Slot> list_slots(const Locations& locations, Side side, IconBudget& icons) {
  return store_slots(locations, side, ScanParts{.icons = &icons});
}

std::vector<Slot> list_slots(const Locations& locations, Side side, bool with_icons) {
  // The same fresh budget, shared across every user of the store in this call.
  IconBudget icons;
  return store_slots(locations, side, ScanParts{.icons = with_icons ? &icons : nullptr});
}

std::optional<SaveInfo> last_save(const core::Settings& settings) {
  // Only the latest slot is read: the others cost a file time or two each.
  const fs::path savedata = save_locations(settings).port_savedata();
  std::optional<std::pair<std::uint64_t, std::string>> latest;
  // Names come sorted, so ">=" picks the last name among equal times.
  for (std::string& name : slot_folders(savedata)) {
    const std::uint64_t modified = slot_modified(savedata / name);
    // Example: times 100, 200 and 200 for names A, B and C make C the latest.
    if (!latest || modified >= latest->first) latest = {modified, std::move(name)};
  }
  if (!latest) return std::nullopt;
  // The status record shows no state hash, so no STATE file is read for it.
  const Slot slot = scan_slot(savedata / latest->second, latest->second, Side::port, port_user,
                              ScanParts{.icons = nullptr, .state_hash = false});
  // Only the text fields, time and folder are kept from the full scan.
  return SaveInfo{slot.title, slot.subtitle, slot.detail, slot.modified, slot.path};
}

std::vector<std::string> slot_names(const std::vector<Slot>& slots) {
  std::vector<std::string> names;
  // Names keep the slots' order.
  names.reserve(slots.size());
  for (const Slot& slot : slots) names.push_back(slot.name);
  return names;
}

}  // namespace saves
