#include <system_error>

#include "platform/self.h"

namespace platform {
namespace {

std::optional<std::filesystem::path> read_executable_link() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

}  // namespace

// /proc/self/exe follows the file when it is moved (as a bundle swap does), so
// the path read the first time, at start-up, is kept.
std::optional<std::filesystem::path> executable_path() {
  static const std::optional<std::filesystem::path> path = read_executable_link();
  return path;
}

}  // namespace platform
