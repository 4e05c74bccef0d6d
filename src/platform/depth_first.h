#pragma once

// One way through a folder tree for every walk that must reach any depth (the
// saves' walk, copy, removal and flush, the shader cache's size and removal):
// depth first in listing order, with a stack on the heap instead of
// recursion, so a tree thousands of folders deep never exhausts a thread's
// stack (secondary threads on macOS have 512 KiB). Each folder is listed whole
// before its entries are visited.
//
// Every entry is reached from its open folder (openat and the like), never by
// its whole path again: on a tree N folders deep that would make the system
// resolve N paths of up to N parts, and the walk cost the square of the depth.
// Only the folder being listed stays open; on the way up its parent is opened
// again through "..", checked to be the folder left on the way down.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/folders.h"
#include "platform/unique_fd.h"

namespace platform {

/// An entry as the system reaches it cheaply: `name` inside the open folder
/// `at`, or for the walk's root its whole path (`at` is AT_FDCWD).
struct Place {
  int at;
  const char* name;
};

/// How far down a walk goes. Walks whose callers go on to use an entry's whole
/// path stop where that path passes the system's limit: such a folder is listed
/// as failing with ENAMETOOLONG, as the system would fail the caller. Walks
/// that reach every entry from its open folder alone go to any depth.
enum class Reach { path_limit, any_depth };

/// A folder about to be listed: open at `fd`, or -1 with the system's `error`.
struct OpenFolder {
  std::string_view path;
  int fd;
  int error;
};

/// One entry met on the way.
struct TreeStep {
  std::string_view path;            // the entry's full path
  std::string_view relative;        // its path below the root ("" for the root)
  Place place;                      // where the system finds it
  std::filesystem::file_type type;  // its own type, links not followed (none when unknown)
  bool top;                         // directly inside the root
};

/// The listing of an open folder, or its "{path}: {reason}".
inline std::expected<std::vector<FolderEntry>, Error> list_entries(const OpenFolder& folder) {
  if (folder.fd < 0) return std::unexpected(Error::at(folder.path, folder.error));
  return list_open_folder(folder.fd, folder.path);
}

/// The parent of the folder open at `fd`, opened again through ".." when that
/// is still the folder `dev`/`ino` left on the way down, else by its path
/// `parent_path` (the tree moved meanwhile); not open when neither is it.
inline UniqueFd reopen_parent(int fd, dev_t dev, ino_t ino, std::string_view parent_path) {
  auto is_parent = [&](const UniqueFd& up) {
    struct stat facts {};
    return up && ::fstat(up.get(), &facts) == 0 && facts.st_dev == dev && facts.st_ino == ino;
  };
  UniqueFd up(::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (is_parent(up)) return up;
  if (parent_path.size() < PATH_MAX) {
    up = UniqueFd(::open(std::string(parent_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (is_parent(up)) return up;
  return {};
}

/// Walks the tree under `root`:
///   list(folder)  -> std::expected<std::vector<FolderEntry>, E>, the root's first;
///   visit(step)   -> std::expected<bool, E> for every entry, true to go into a folder;
///   leave(step)   -> std::expected<void, E> after a folder's last entry, the root's last
///                    (its place is then in its parent, or the root's path).
/// A folder whose listing fails but is answered with no entries is left at once.
/// The first error ends the walk and is answered.
template <class List, class Visit, class Leave>
auto depth_first(const std::filesystem::path& root, List&& list, Visit&& visit, Leave&& leave,
                 Reach reach = Reach::path_limit)
    -> std::expected<void, typename std::invoke_result_t<List&, const OpenFolder&>::error_type> {
  using Outcome = std::expected<void, typename std::invoke_result_t<List&, const OpenFolder&>::error_type>;
  namespace fs = std::filesystem;
  // One level per folder on the way down: its listing and where its path ends
  // in `path` and `relative`, which grow and shrink by one name at a time.
  struct Level {
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
    std::size_t path_end = 0;
    std::size_t relative_end = 0;
    bool opened = false;  // `current` is this folder (else its listing failed and it has no entries)
    dev_t dev = 0;
    ino_t ino = 0;
  };
  std::vector<Level> levels;
  std::string path = root.native();
  std::string relative;
  UniqueFd current;  // the deepest folder opened

  auto enter = [&](Place place, bool is_root) -> Outcome {
    int fd = -1;
    int error = ENAMETOOLONG;
    if (reach == Reach::any_depth || path.size() < PATH_MAX) {
      fd = ::openat(place.at, place.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (is_root ? 0 : O_NOFOLLOW));
      error = errno;
    }
    UniqueFd opened(fd);
    auto entries = list(OpenFolder{path, fd, error});
    if (!entries) return std::unexpected(std::move(entries.error()));
    Level level{{}, 0, path.size(), relative.size()};
    struct stat facts {};
    if (opened && ::fstat(opened.get(), &facts) == 0) {
      level.entries = std::move(*entries);
      level.opened = true;
      level.dev = facts.st_dev;
      level.ino = facts.st_ino;
      current = std::move(opened);
    }
    levels.push_back(std::move(level));
    return {};
  };

  // Back in the parent of the folder just finished.
  auto back_up = [&](const Level& parent) -> bool {
    current = reopen_parent(current.get(), parent.dev, parent.ino, std::string_view(path).substr(0, parent.path_end));
    return bool(current);
  };

  if (auto entered = enter(Place{AT_FDCWD, path.c_str()}, true); !entered) return entered;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next < level.entries.size()) {
      const FolderEntry& entry = level.entries[level.next++];
      const bool top = levels.size() == 1;
      path += '/';
      const std::size_t name_at = path.size();
      path += entry.name;
      if (!relative.empty()) relative += '/';
      relative += entry.name;
      const TreeStep step{path, relative, Place{current.get(), path.c_str() + name_at}, entry.type, top};
      auto descend = visit(step);
      if (!descend) return std::unexpected(std::move(descend.error()));
      if (*descend && entry.type == fs::file_type::directory) {
        if (auto entered = enter(Place{current.get(), path.c_str() + name_at}, false); !entered) return entered;
      } else {
        path.resize(level.path_end);
        relative.resize(level.relative_end);
      }
      continue;
    }

    const bool opened = level.opened;
    levels.pop_back();
    if (levels.empty()) {
      current.reset();
      return leave(TreeStep{path, relative, Place{AT_FDCWD, path.c_str()}, fs::file_type::directory, false});
    }
    const Level& parent = levels.back();
    if (opened && !back_up(parent)) {
      path.resize(parent.path_end);
      auto lost = list(OpenFolder{path, -1, ENOENT});
      if (!lost) return std::unexpected(std::move(lost.error()));
      return {};  // a walk that passes over what it cannot list stops here
    }
    const TreeStep left{path, relative, Place{current.get(), path.c_str() + parent.path_end + 1},
                        fs::file_type::directory, levels.size() == 1};
    if (auto done = leave(left); !done) return done;
    path.resize(parent.path_end);
    relative.resize(parent.relative_end);
  }
  return {};
}

}  // namespace platform
