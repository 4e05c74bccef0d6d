#include <system_error>

#include "platform/files.h"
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

std::vector<std::string> own_arguments() {
  const std::string all = read_file("/proc/self/cmdline").value_or("");
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace platform
