#include "mods/remove_tree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace mods {
namespace {

namespace fs = std::filesystem;

/// The folder's entry names, read whole so the folder is closed again before
/// anything below it is opened.
std::expected<std::vector<std::string>, int> names_in(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::unexpected(errno);
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) return std::unexpected(err);
  return names;
}

/// Something already gone is no failure.
std::expected<void, int> checked(int result) {
  if (result != 0 && errno != ENOENT) return std::unexpected(errno);
  return {};
}

}  // namespace

std::expected<void, int> remove_tree(const fs::path& root) {
  struct stat info {};
  if (::lstat(root.c_str(), &info) != 0) return std::unexpected(errno);
  if (S_ISLNK(info.st_mode)) return checked(::unlink(root.c_str()));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(ENOTDIR);

  // Each folder is emptied of its files when first met, and removed once the
  // folders pushed after it are gone.
  struct Folder {
    fs::path path;
    bool emptied = false;
  };
  std::vector<Folder> pending{{root}};
  while (!pending.empty()) {
    if (pending.back().emptied) {
      if (auto removed = checked(::rmdir(pending.back().path.c_str())); !removed) return removed;
      pending.pop_back();
      continue;
    }
    pending.back().emptied = true;
    const fs::path folder = pending.back().path;
    auto names = names_in(folder);
    if (!names && names.error() == ENOENT) continue;
    if (!names) return std::unexpected(names.error());
    for (const std::string& name : *names) {
      const fs::path path = folder / name;
      if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) continue;
        return std::unexpected(errno);
      }
      if (S_ISDIR(info.st_mode)) {
        pending.push_back({path});
      } else if (auto removed = checked(::unlink(path.c_str())); !removed) {
        return removed;
      }
    }
  }
  return {};
}

}  // namespace mods
