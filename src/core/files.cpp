#include "core/files.h"

#include <sys/stat.h>

#include <system_error>

#include "core/text.h"
#include "platform/regular_file.h"

namespace core {

namespace fs = std::filesystem;

namespace {

void add_usage(const fs::path& dir, DirUsage& usage) {
  std::error_code ec;
  fs::directory_iterator entries(dir, ec);
  if (ec) return;
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    if (ec) return;
    const fs::path& path = entries->path();
    // lstat: a link is measured itself, never followed.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      add_usage(path, usage);
      continue;
    }
    auto size = static_cast<std::uint64_t>(info.st_size);
    usage.bytes += size;
    usage.files += 1;
  }
}

}  // namespace

DirUsage dir_usage(const fs::path& dir) {
  DirUsage usage;
  add_usage(dir, usage);
  return usage;
}

std::optional<std::string> data_url(const fs::path& path, std::string_view media_type) {
  auto bytes = platform::read_regular_file(path, data_url_max_bytes);
  if (!bytes) return std::nullopt;
  return "data:" + std::string(media_type) + ";base64," + base64(*bytes);
}

}  // namespace core
