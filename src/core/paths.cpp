#include "core/paths.h"

#include <cstdlib>

namespace core {

std::filesystem::path home_dir() {
  // An empty HOME still counts as set.
  const char* home = std::getenv("HOME");
  if (!home) home = std::getenv("USERPROFILE");
  return home ? home : ".";
}

std::filesystem::path data_root() { return home_dir() / "Library/Application Support/quorvane2-recomp"; }

std::filesystem::path default_install_dir() { return data_root() / "install"; }

}  // namespace core
