/*
 * Lists the mod packs in the data folder's "mods" directory. list creates the folder if needed and
 * takes each subfolder (links followed) whose trimmed name passes usable_pack_name. For each it
 * counts texture files breadth first and reads a description from the first non-blank line of
 * info.txt, then sorts the packs by lower-cased name. to_json gives the object that list_mods
 * answers.
 */
#include "mods/packs.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "core/paths.h"
#include "mods/env_list.h"
#include "platform/files.h"
#include "platform/lower_case.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"

namespace mods {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t description_max_chars = 200;
/// An "info.txt" larger than this counts as unreadable.
constexpr std::size_t info_max_bytes = 1 << 20;

/// The folder's entries; what cannot be listed is left out.
std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code ec;
  // An error on opening, or at any step, ends the listing and keeps the entries read so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  return entries;
}

/// The folder's identity when the path is one (links followed).
std::optional<std::pair<dev_t, ino_t>> folder_id(const fs::path& path) {
  // stat follows links, so two paths to one folder give the same device and inode pair and are
  // entered once.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return std::pair(info.st_dev, info.st_ino);
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool ends_with_png(std::string_view name) {
  if (name.size() < 4) return false;
  std::string end(name.substr(name.size() - 4));
  std::ranges::transform(end, end.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return end == ".png";
}

/// A regular file's text; nothing for anything else, a read error, more than
/// `info_max_bytes` or text that is not UTF-8.
std::optional<std::string> read_info(const fs::path& path) {
  auto bytes = platform::read_regular_file(path, info_max_bytes);
  if (!bytes || !platform::is_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

/// The first `count` characters (code points) of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  // pos stops at the first byte of character count+1, so a multibyte character is never cut: count
  // 2 on "aé b" stops at the space and gives "aé".
  for (std::size_t seen = 0; pos < text.size(); ++pos) {
    const bool starts_char = (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
    if (starts_char && seen++ == count) break;
  }
  return text.substr(0, pos);
}

}  // namespace

platform::Json to_json(const ModPack& pack) {
  platform::Json json = platform::Json::object();
  json["name"] = pack.name;
  json["textures"] = pack.textures;
  json["description"] = pack.description;
  return json;
}

platform::Json to_json(const ModsInfo& info) {
  platform::Json packs = platform::Json::array();
  for (const ModPack& pack : info.packs) packs.push_back(to_json(pack));
  platform::Json json = platform::Json::object();
  json["dir"] = info.dir;
  json["packs"] = std::move(packs);
  return json;
}

bool is_texture_name(std::string_view name) {
  constexpr std::size_t digits = 16;
  // The length check keeps name[16] in range. "0123456789abcdef.png" passes;
  // "0123456789abcdef0.png" fails because its 17th character is hex.
  if (name.size() < digits + 4 || !ends_with_png(name)) return false;
  return std::all_of(name.begin(), name.begin() + digits, is_hex) && !is_hex(name[digits]);
}

std::string description_of(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = platform::trim(line);
    if (!line.empty()) return std::string(first_chars(line, description_max_chars));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

std::uint32_t count_textures(const fs::path& folder, unsigned depth) {
  // Breadth first, so a folder that two paths reach is met first at its
  // smallest depth; each folder is entered once.
  std::uint32_t count = 0;
  std::set<std::pair<dev_t, ino_t>> seen;
  std::deque<std::pair<fs::path, unsigned>> queue;
  // Marked seen before the loop so a link leading back to the start folder is not entered again.
  if (auto id = folder_id(folder)) seen.insert(*id);
  queue.emplace_back(folder, depth);
  while (!queue.empty()) {
    auto [dir, level] = std::move(queue.front());
    queue.pop_front();
    for (const fs::path& entry : entries_of(dir)) {
      const std::string name = entry.filename().native();
      if (name.starts_with('.')) continue;
      if (auto id = folder_id(entry)) {
        // Subfolders are queued only below max_texture_depth, so folders at that level are scanned
        // for files but not descended into.
        if (level < max_texture_depth && seen.insert(*id).second) queue.emplace_back(entry, level + 1);
      } else if (is_texture_name(name)) {
        ++count;
      }
    }
  }
  return count;
}

std::vector<ModPack> list(const fs::path& folder) {
  (void)platform::create_dirs(folder);
  std::vector<std::pair<std::string, ModPack>> keyed;
  for (const fs::path& entry : entries_of(folder)) {
    if (!folder_id(entry)) continue;
    std::string name = platform::path_text(entry.filename());
    // The trimmed name is checked, but the untrimmed name is kept as the pack's name.
    if (!usable_pack_name(platform::trim(name))) continue;
    ModPack pack{std::move(name), count_textures(entry, 0), {}};
    if (auto info = read_info(entry / "info.txt")) pack.description = description_of(*info);
    keyed.emplace_back(platform::lower_case(pack.name), std::move(pack));
  }
  // The sort is stable on the lower-cased key, so names that differ only in case keep the order
  // that entries_of gave.
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, ModPack>::first);
  std::vector<ModPack> packs;
  for (auto& [key, pack] : keyed) packs.push_back(std::move(pack));
  return packs;
}

fs::path mods_dir() { return core::data_root() / "mods"; }

}  // namespace mods
