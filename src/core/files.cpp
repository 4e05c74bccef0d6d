#include "core/files.h"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "core/text.h"
#include "platform/regular_file.h"

namespace core {

namespace fs = std::filesystem;

DirUsage dir_usage(const fs::path& dir) {
  // A stack of folders still to list instead of recursion: any depth fits.
  DirUsage usage;
  std::vector<fs::path> pending{dir};
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    for (fs::directory_iterator entries(folder, ec), end; !ec && entries != end; entries.increment(ec)) {
      // lstat: a link is measured itself, never followed.
      struct stat info;
      if (::lstat(entries->path().c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        pending.push_back(entries->path());
        continue;
      }
      usage.bytes += static_cast<std::uint64_t>(info.st_size);
      usage.files += 1;
    }
  }
  return usage;
}

std::optional<std::string> data_url(const fs::path& path, std::string_view media_type) {
  auto bytes = platform::read_regular_file(path, data_url_max_bytes);
  if (!bytes) return std::nullopt;
  return "data:" + std::string(media_type) + ";base64," + base64(*bytes);
}

}  // namespace core
