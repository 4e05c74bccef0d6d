#pragma once

// Where the saves live and what the slot folders in them hold.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.h"

namespace core {
struct Settings;
}

namespace saves {

/// The port's only user.
inline constexpr std::string_view port_user = "00000001";

/// Which store a slot or backup belongs to.
enum class Side { port, rpcs3 };

/// "port" or "rpcs3".
std::string_view side_text(Side side);
/// The side named by "port" or "rpcs3"; nullopt for anything else.
std::optional<Side> parse_side(std::string_view text);

/// The three roots of the save stores, made fresh for every operation.
struct Locations {
  std::filesystem::path gamedata;     // the port's game-data root
  std::filesystem::path rpcs3_homes;  // the emulator's user homes (".../rpcs3/dev_hdd0/home")
  std::filesystem::path backups;      // the backups folder

  /// gamedata/dev_hdd0/home/00000001/savedata
  std::filesystem::path port_savedata() const;
  /// rpcs3_homes/USER/savedata
  std::filesystem::path rpcs3_savedata(std::string_view user) const;
  /// gamedata/trophies
  std::filesystem::path port_trophies() const;
};

/// The largest ICON0.PNG shown: a save icon is a 320 x 176 picture, which takes
/// 220 KiB even stored without compression (real ones take tens of KiB); a
/// larger file is not read.
inline constexpr std::uint64_t icon_max_bytes = 256 * 1024;

/// The longest side of an icon shown: room for pictures somewhat larger than
/// a save icon's 320 x 176.
inline constexpr std::uint32_t icon_max_side = 512;

/// What the icons of one answer take together at most, as data URL text: with
/// the rest of a thousand slots' records, the saves screen's reply stays well
/// below 16 MiB.
inline constexpr std::uint64_t icons_max_text = 8 * 1024 * 1024;

/// The longest title, subtitle and detail a slot shows, as JSON text (a control
/// character counts as its escape): three times what the console's own fields
/// hold (128, 128 and 1,024 bytes), so a real save's texts show whole, while a
/// thousand slots of crafted ones add a few MiB to the saves screen's reply. A
/// longer text is cut at a character boundary.
inline constexpr std::size_t title_max_bytes = 3 * 128;
inline constexpr std::size_t subtitle_max_bytes = 3 * 128;
inline constexpr std::size_t detail_max_bytes = 3 * 1024;

/// What is left of `icons_max_text` for the icons of one answer.
struct IconBudget {
  std::uint64_t left = icons_max_text;
};

/// One slot as the page sees it.
struct Slot {
  Side side = Side::port;
  std::string user;
  std::string name;
  std::filesystem::path path;
  // TITLE, SUB_TITLE and DETAIL of its PARAM.SFO, cut to the bounds above.
  std::string title;
  std::string subtitle;
  std::string detail;
  std::uint64_t modified = 0;
  std::uint64_t size = 0;
  std::uint32_t files = 0;
  std::optional<std::string> icon;        // data URL of ICON0.PNG, only when asked for and a save icon
  std::optional<std::string> state_hash;  // 16 hex digits of STATE's FNV-1a hash
  std::string sfo = "none";               // "none", "text" or "binary"
};

/// The status record's latest save.
struct SaveInfo {
  std::string title;
  std::string subtitle;
  std::string detail;
  std::uint64_t modified = 0;
  std::filesystem::path folder;
};

/// {"side","user","name","path","title","subtitle","detail","modified","size","files","icon","stateHash","sfo"}
platform::Json to_json(const Slot& slot);
/// {"title","subtitle","detail","modified","folder"}
platform::Json to_json(const SaveInfo& info);

/// 64-bit FNV-1a over the bytes.
std::uint64_t fnv1a(std::string_view bytes);
/// The same hash continued over more bytes (start from `fnv1a_basis`).
std::uint64_t fnv1a_add(std::uint64_t hash, std::string_view bytes);
inline constexpr std::uint64_t fnv1a_basis = 0xcbf29ce484222325ULL;
/// `fnv1a` of a regular file's whole content (links followed), read piece by
/// piece so any size costs one piece of memory; nullopt when it cannot be read.
std::optional<std::uint64_t> file_hash(const std::filesystem::path& path);

/// The save locations of these settings.
Locations save_locations(const core::Settings& settings);

/// The save-data folder of one store; for the emulator the user must be 8 ASCII
/// digits, else "\"USER\": not an RPCS3 user folder".
std::expected<std::filesystem::path, std::string> savedata_dir(const Locations& locations, Side side,
                                                               std::string_view user);

/// Whether the name is exactly 8 ASCII digits.
bool valid_user(std::string_view name);

/// The emulator user folders (8 digits, links to folders count), ascending.
std::vector<std::string> rpcs3_users(const Locations& locations);

/// Whether a folder name is a save slot: 10 to 64 bytes of letters, digits, "-"
/// and "_", beginning with "WXKD27403" or "QZRV41729".
bool valid_slot(std::string_view name);

/// "\"NAME\": not an quORVANE 2 save folder"
std::string not_a_slot(std::string_view name);

namespace walk {
/// (relative name with "/" between folders, full path) of one regular file.
using Files = std::vector<std::pair<std::string, std::filesystem::path>>;
/// Appends every regular file below the folder, in listing order; links are
/// never followed, unreadable folders and entries add nothing.
void go(const std::filesystem::path& folder, const std::string& prefix, Files& files);
/// The files' total size in bytes; a size that cannot be read adds nothing.
std::uint64_t size(const Files& files);
}  // namespace walk

/// Modification time in Unix seconds (links followed); 0 when unknown or before 1970.
std::uint64_t mtime(const std::filesystem::path& path);

/// The names of the slot folders (links to folders count) in a save-data
/// folder, sorted by bytes: the names `slots_in` reports, without reading the slots.
std::vector<std::string> slot_folders(const std::filesystem::path& savedata);

/// The slots of one save-data folder, sorted by name; never fails. With icons,
/// a slot's icon is its ICON0.PNG when that is a PNG file of at most
/// `icon_max_bytes` with sides of 1 to `icon_max_side`, and while its data URL
/// fits what is left of the budget (it is then taken from it); else none.
std::vector<Slot> slots_in(const std::filesystem::path& savedata, Side side, std::string_view user, IconBudget& icons);
/// The same with icons within a budget of its own, or without icons.
std::vector<Slot> slots_in(const std::filesystem::path& savedata, Side side, std::string_view user, bool with_icons);

/// The slots of a whole store (for the emulator: every user, in user order),
/// with icons as `slots_in` gives them.
std::vector<Slot> list_slots(const Locations& locations, Side side, IconBudget& icons);
std::vector<Slot> list_slots(const Locations& locations, Side side, bool with_icons);

/// The port's most recently modified slot (ties: the last by name), or nullopt.
std::optional<SaveInfo> last_save(const core::Settings& settings);

/// The slots' names in list order.
std::vector<std::string> slot_names(const std::vector<Slot>& slots);

}  // namespace saves
