/*
 * Builds the launcher's shortcut target and its app id. Target::of quotes the executable path and
 * its folder ("/" when there is none). app_id takes zlib's CRC-32 of the quoted exe followed by
 * the app name and sets bit 31. art_names formats the four artwork names from an id.
 */
#include "steam/target.h"

#include <zlib.h>

#include <fmt/format.h>

#include "platform/utf8.h"

namespace steam {

Target Target::of(const std::filesystem::path& executable) {
  std::string folder = platform::path_text(executable.parent_path());
  if (folder.empty()) folder = "/";
  return Target{fmt::format("\"{}\"", platform::path_text(executable)), fmt::format("\"{}\"", folder)};
}

std::uint32_t app_id(std::string_view exe) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  crc = ::crc32(crc, reinterpret_cast<const Bytef*>(exe.data()), static_cast<uInt>(exe.size()));
  crc = ::crc32(crc, reinterpret_cast<const Bytef*>(app_name.data()), static_cast<uInt>(app_name.size()));
  return static_cast<std::uint32_t>(crc) | 0x80000000u;
}

std::array<std::string, 4> art_names(std::uint32_t id) {
  return {fmt::format("{}p.png", id), fmt::format("{}.png", id), fmt::format("{}_hero.png", id),
          fmt::format("{}_icon.png", id)};
}

}  // namespace steam
