#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <expected>
#include <vector>

#include "core/text.h"
#include "platform/depth_first.h"
#include "platform/folders.h"
#include "platform/regular_file.h"

namespace core {

namespace fs = std::filesystem;

DirUsage dir_usage(const fs::path& dir) {
  DirUsage usage;
  // A folder that cannot be listed adds nothing; the walk goes on beside it.
  auto list =
      [](const platform::OpenFolder& folder) -> std::expected<std::vector<platform::FolderEntry>, platform::Error> {
    return platform::list_entries(folder).value_or(std::vector<platform::FolderEntry>{});
  };
  auto visit = [&](const platform::TreeStep& step) -> std::expected<bool, platform::Error> {
    if (step.type == fs::file_type::directory) return true;
    // Read in its open folder, without following a link: a link is measured itself.
    struct stat info {};
    if (::fstatat(step.place.at, step.place.name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    usage.bytes += static_cast<std::uint64_t>(info.st_size);
    usage.files += 1;
    return false;
  };
  auto leave = [](const platform::TreeStep&) -> std::expected<void, platform::Error> { return {}; };
  // Each entry is measured from its open folder, so no depth is too deep.
  (void)platform::depth_first(dir, list, visit, leave, platform::Reach::any_depth);
  return usage;
}

std::optional<std::string> data_url(const fs::path& path, std::string_view media_type) {
  auto bytes = platform::read_regular_file(path, data_url_max_bytes);
  if (!bytes) return std::nullopt;
  return "data:" + std::string(media_type) + ";base64," + base64(*bytes);
}

}  // namespace core
