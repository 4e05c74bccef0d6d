#include "platform/remove_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/depth_first.h"
#include "platform/folders.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

/// Something already gone is no failure.
std::expected<void, int> checked(int result) {
  if (result != 0 && errno != ENOENT) return std::unexpected(errno);
  return {};
}

std::expected<std::vector<platform::FolderEntry>, int> listing(const platform::OpenFolder& folder) {
  if (folder.fd < 0) {
    if (folder.error == ENOENT) return {};  // gone meanwhile
    return std::unexpected(folder.error);
  }
  auto entries = platform::list_open_folder(folder.fd, folder.path);
  if (!entries) return std::unexpected(entries.error().sys);
  return std::move(*entries);
}

}  // namespace

std::expected<void, int> remove_tree(const fs::path& root) {
  struct stat info {};
  if (::lstat(root.c_str(), &info) != 0) return std::unexpected(errno);
  if (S_ISLNK(info.st_mode)) return checked(::unlink(root.c_str()));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(ENOTDIR);

  // Each folder is listed whole before anything in it goes, and goes itself
  // once empty; every entry is removed from its open folder, never by its path,
  // so no depth is too deep.
  auto removed = platform::depth_first(
      root, listing,
      [](const platform::TreeStep& step) -> std::expected<bool, int> {
        if (step.type == fs::file_type::directory) return true;
        if (auto gone = checked(::unlinkat(step.place.at, step.place.name, 0)); !gone)
          return std::unexpected(gone.error());
        return false;
      },
      [](const platform::TreeStep& folder) {
        return checked(::unlinkat(folder.place.at, folder.place.name, AT_REMOVEDIR));
      },
      platform::Reach::any_depth);
  if (!removed) return removed;
  // Already gone after a whole walk; still there when the walk lost its way
  // back up (the tree moved meanwhile), and then this says whether it is empty.
  return checked(::rmdir(root.c_str()));
}

}  // namespace platform
