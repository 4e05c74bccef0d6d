#pragma once

// The texture mod packs in the mods folder: one sub-folder per pack, listed
// with a count of replacement textures and a short description.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace mods {

struct ModPack {
  std::string name;  // the folder's name as read (not UTF-8 bytes replaced), not trimmed
  std::uint32_t textures = 0;
  std::string description;  // first non-blank line of "info.txt", trimmed, at most 200 characters
};

/// The answer of `list_mods`.
struct ModsInfo {
  std::string dir;
  std::vector<ModPack> packs;
};

/// {"name","textures","description"}
platform::Json to_json(const ModPack& pack);
/// {"dir","packs"}
platform::Json to_json(const ModsInfo& info);

/// Folders are entered down to this many levels below a pack's own folder.
inline constexpr unsigned max_texture_depth = 6;

/// Whether a file name names a replacement texture: at least 20 bytes, 16
/// hexadecimal digits, then a byte that is not one, ending in ".png" in any case.
bool is_texture_name(std::string_view name);

/// The pack description in the text of an "info.txt".
std::string description_of(std::string_view text);

/// Replacement textures in `folder` (at `depth` below its pack's own folder)
/// and in its folders down to `max_texture_depth`, links followed; names
/// starting with "." are skipped. A folder reached twice (a link back up the
/// tree, or two links to one folder) is counted once.
std::uint32_t count_textures(const std::filesystem::path& folder, unsigned depth);

/// Creates the folder when missing and lists its packs, sorted by their names
/// lower-cased; never fails (a folder that cannot be listed has no packs).
std::vector<ModPack> list(const std::filesystem::path& folder);

/// The data folder's "mods" folder.
std::filesystem::path mods_dir();

}  // namespace mods
