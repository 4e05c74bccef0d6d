/*
 * Derives the launcher's folders from the home folder without touching the disk.
 */
#include "core/paths.h"

#include <cstdlib>

#include "core/text.h"

namespace core {

std::filesystem::path home_dir() {
  // An empty HOME still counts as set.
  const char* home = std::getenv("HOME");
  if (!home) home = std::getenv("USERPROFILE");
  return home ? home : ".";
}

std::filesystem::path data_root() { return home_dir() / "Library/Application Support/quorvane2-recomp"; }

std::filesystem::path default_install_dir() { return data_root() / "install"; }

std::filesystem::path rpcs3_dir() { return home_dir() / "Library/Application Support/rpcs3"; }

std::filesystem::path gamedata_root(std::string_view extra_env) {
  // Only the first PS3_GAMEDATA_ROOT entry counts, since the loop returns on it; with that name
  // set to /v the answer is /v, with no extra folder joined.
  for (const auto& [name, value] : parse_env_lines(extra_env)) {
    if (name == "PS3_GAMEDATA_ROOT") return std::filesystem::path(value);
  }
  return data_root() / "gamedata";
}

}  // namespace core
