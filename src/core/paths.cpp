#include "core/paths.h"

#include <cstdlib>

namespace core {

std::filesystem::path data_root() {
  // An empty HOME still counts as set.
  const char* home = std::getenv("HOME");
  if (!home) home = std::getenv("USERPROFILE");
  std::filesystem::path base = home ? home : ".";
  return base / "Library/Application Support/quorvane2-recomp";
}

std::filesystem::path default_install_dir() { return data_root() / "install"; }

}  // namespace core
