#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace steam {

/// The app name Steam shows for the launcher's shortcut.
inline constexpr std::string_view app_name = "quORVANE 2";

/// What the launcher's shortcut starts.
struct Target {
  /// The executable's path in double quotes (invalid sequences replaced).
  std::string exe;
  /// Its folder in double quotes; "/" when the path has no folder part.
  std::string start_dir;

  static Target of(const std::filesystem::path& executable);
};

/// The shortcut's app id: CRC-32 of `exe` (quotes included) followed by the
/// app name, with bit 31 set.
std::uint32_t app_id(std::string_view exe);

/// The artwork file names of an app id: portrait capsule, landscape capsule,
/// hero and icon, in this order.
std::array<std::string, 4> art_names(std::uint32_t id);

}  // namespace steam
