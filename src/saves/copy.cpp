/*
 * Copies save folder trees into a destination, keeping each file's modification time and not
 * following links on the destination side. The source is walked with platform::depth_first, and
 * Destination mirrors that walk: it keeps open only the destination folder that matches the source
 * folder being walked, and it remembers the device and inode of each folder above it. Folders
 * below the root are made and opened relative to that open descriptor, while regular files go
 * through copy_file by full path. The visit and leave callbacks must pair go_into and go_up
 * exactly, or the open folder drifts from the walk's position.
 */
#include "saves/copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "platform/depth_first.h"
#include "platform/file_time.h"
#include "platform/unique_fd.h"
#include "saves/file_ops.h"

namespace saves {
namespace {

namespace fs = std::filesystem;

using platform::Error;

// Makes the destination folder; a link standing there is replaced, never written through.
std::expected<void, Error> make_folder(const fs::path& to) {
  // The error code only keeps symlink_status from throwing. On an error the status is not a link,
  // so creation goes ahead.
  std::error_code ec;
  // A link standing at `to` is removed so that create_dirs makes a real folder in its place
  // instead of writing wherever the link points.
  if (fs::is_symlink(fs::symlink_status(to, ec))) {
    if (auto removed = file_ops::remove_all(to); !removed) return std::unexpected(Error::at(to, removed.error()));
  }
  if (auto made = file_ops::create_dirs(to); !made) return std::unexpected(Error::at(to, made.error()));
  return {};
}

// The same inside the open folder `at`, `path` naming the folder made.
std::expected<void, Error> make_folder_at(int at, const char* name, const std::string& path) {
  // AT_SYMLINK_NOFOLLOW examines the entry itself. A failed stat, for example when nothing is
  // there yet, skips the removal.
  struct stat facts {};
  if (::fstatat(at, name, &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(facts.st_mode)) {
    if (auto removed = file_ops::remove_all(path); !removed) return std::unexpected(Error::at(path, removed.error()));
  }
  if (auto made = file_ops::create_dir_at(at, name, path); !made) return std::unexpected(Error::at(path, made.error()));
  return {};
}

// The folder being filled, reached like the source's: each opened from the one
// above it, only the deepest open, the ones above known by their identity.
class Destination {
 public:
  // The trailing slash lets target() join by plain concatenation: root "/d/save" and relative
  // "A/B" give "/d/save/A/B".
  explicit Destination(const fs::path& root) : m_root(root.native()) {
    if (!m_root.ends_with('/')) m_root += '/';
  }

  // The target of an entry below the root.
  std::string target(std::string_view relative) const { return m_root + std::string(relative); }

  // The root is opened by its full path from AT_FDCWD, so links in its own path are followed.
  // Every folder below it is opened from its parent with O_NOFOLLOW, so a link standing in for it
  // fails instead of being entered. Each call pushes the folder's identity and replaces m_open.
  std::expected<void, Error> go_into(int at, const char* name, const std::string& path) {
    platform::UniqueFd folder(
        ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (at == AT_FDCWD ? 0 : O_NOFOLLOW)));
    struct stat facts {};
    if (!folder || ::fstat(folder.get(), &facts) != 0) {
      return std::unexpected(Error::at(path, errno));
    }
    m_above.push_back({facts.st_dev, facts.st_ino});
    m_open = std::move(folder);
    return {};
  }

  // Back from the folder at `relative` to the one holding it.
  std::expected<void, Error> go_up(std::string_view relative) {
    // Drops the identity of the folder being left; the one now last belongs to its parent and is
    // passed to reopen_parent with the parent's path. Relative "A/B" gives parent "/d/save/A", and
    // "A" gives the root. A failed reopen is reported as ENOENT at the parent.
    m_above.pop_back();
    const auto slash = relative.rfind('/');
    const std::string parent = slash == std::string_view::npos ? m_root : target(relative.substr(0, slash));
    m_open = platform::reopen_parent(m_open.get(), m_above.back().dev, m_above.back().ino, parent);
    if (!m_open) return std::unexpected(Error::at(parent, ENOENT));
    return {};
  }

  int open() const { return m_open.get(); }

 private:
  struct Identity {
    dev_t dev;
    ino_t ino;
  };
  std::string m_root;
  // Identities from the destination root down to the open folder, one for each go_into that has
  // not yet been matched by a go_up.
  std::vector<Identity> m_above;
  platform::UniqueFd m_open;
};

}  // namespace

std::expected<void, Error> copy_tree(const fs::path& from, const fs::path& to, const std::vector<std::string>& skip) {
  // The destination root is made and opened first. Its identity sits at the bottom of m_above and
  // is never popped, because leave skips the root.
  if (auto made = make_folder(to); !made) return made;
  Destination into(to);
  if (auto opened = into.go_into(AT_FDCWD, to.c_str(), to.native()); !opened) return opened;
  auto list = [](const platform::OpenFolder& folder) -> std::expected<std::vector<platform::FolderEntry>, Error> {
    auto entries = file_ops::list(folder);
    if (!entries) return std::unexpected(Error::at(folder.path, entries.error()));
    return std::move(*entries);
  };
  auto visit = [&](const platform::TreeStep& step) -> std::expected<bool, Error> {
    // skip applies only to names directly inside the root, so an entry with the same name deeper
    // in the tree is still copied.
    if (step.top && std::find(skip.begin(), skip.end(), step.relative) != skip.end()) return false;
    const std::string target = into.target(step.relative);
    if (step.type == fs::file_type::regular) {
      if (auto copied = saves::copy_file(fs::path(step.path), target); !copied) return std::unexpected(copied.error());
    } else if (step.type == fs::file_type::directory) {
      // into.open() is the destination counterpart of the folder holding this entry, because every
      // folder entered is left through go_up before the walk continues in its parent.
      if (auto made = make_folder_at(into.open(), step.place.name, target); !made) return std::unexpected(made.error());
      if (auto opened = into.go_into(into.open(), step.place.name, target); !opened)
        return std::unexpected(opened.error());
      // true tells the walk to descend, matching the go_into just made.
      return true;
    }
    return false;  // links, devices, sockets, pipes and unknown types are skipped
  };
  auto leave = [&](const platform::TreeStep& folder) -> std::expected<void, Error> {
    if (folder.place.at == AT_FDCWD) return {};  // the root
    return into.go_up(folder.relative);
  };
  return platform::depth_first(from, list, visit, leave);
}

std::expected<void, Error> copy_file(const fs::path& from, const fs::path& to) {
  if (auto copied = file_ops::copy_file(from, to); !copied) return std::unexpected(Error::at(from, copied.error()));
  // The time is set only when the source's facts can be read, and a failure to set it is ignored,
  // since the copy itself already succeeded.
  if (auto facts = platform::file_facts(from)) (void)platform::set_modified(to, facts->modified);
  return {};
}

void set_mtime(const fs::path& path, std::uint64_t secs) {
  // Values above INT64_MAX would not fit FileTime's signed seconds, so they are ignored like 0.
  // Nanoseconds are always set to 0.
  if (secs == 0 || secs > std::uint64_t(INT64_MAX)) return;
  (void)platform::set_modified(path, platform::FileTime{std::int64_t(secs), 0});
}

}  // namespace saves
