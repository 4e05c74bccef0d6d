/*
 * Lists folders whole into vectors of names with types read without following links, and flushes
 * files or folders to disk. list_folder opens the path and hands the descriptor to
 * list_open_folder, which reads through a second descriptor of its own so the caller's position
 * stays put. Each entry's type comes from the listing, or from an fstatat inside the folder when
 * the listing leaves it unknown. flush_to_disk goes through flush_to_disk_at, which opens the name
 * and calls the platform's flush.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files_os.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// Maps stat mode bits onto file_type; a mode none of the tests match gives unknown.
fs::file_type type_of(mode_t mode) {
  if (S_ISREG(mode)) return fs::file_type::regular;
  if (S_ISDIR(mode)) return fs::file_type::directory;
  if (S_ISLNK(mode)) return fs::file_type::symlink;
  if (S_ISFIFO(mode)) return fs::file_type::fifo;
  if (S_ISSOCK(mode)) return fs::file_type::socket;
  if (S_ISCHR(mode)) return fs::file_type::character;
  if (S_ISBLK(mode)) return fs::file_type::block;
  return fs::file_type::unknown;
}

// The entry's own type: from the listing when the file system gives it, else
// from a look at the name inside the open folder (never a walk of the whole path).
fs::file_type entry_type(DIR* dir, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG: return fs::file_type::regular;
    case DT_DIR: return fs::file_type::directory;
    case DT_LNK: return fs::file_type::symlink;
    case DT_FIFO: return fs::file_type::fifo;
    case DT_SOCK: return fs::file_type::socket;
    case DT_CHR: return fs::file_type::character;
    case DT_BLK: return fs::file_type::block;
    // DT_UNKNOWN and any other value fall through to a stat of the name.
    default: break;
  }
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW reports a link as a link; a name that fails to stat gives none instead of
  // failing the listing.
  if (::fstatat(::dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fs::file_type::none;
  return type_of(st.st_mode);
}

}  // namespace

std::expected<std::vector<FolderEntry>, Error> list_folder(const std::filesystem::path& folder, AtLink at_link) {
  // With refuse, O_NOFOLLOW makes the open fail when folder itself is a link.
  const int no_link = at_link == AtLink::refuse ? O_NOFOLLOW : 0;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_link);
  if (fd < 0) return std::unexpected(Error::at(folder, errno));
  auto entries = list_open_folder(fd, folder.native());
  ::close(fd);
  return entries;
}

std::expected<std::vector<FolderEntry>, Error> list_open_folder(int fd, std::string_view path) {
  // A listing of its own: reading through `fd` would move the caller's position.
  const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = own < 0 ? nullptr : ::fdopendir(own);
  if (!dir) {
    const int err = errno;
    // fdopendir failed, so the descriptor was not taken over and is closed here.
    if (own >= 0) ::close(own);
    return std::unexpected(Error::at(path, err));
  }
  std::vector<FolderEntry> entries;
  while (true) {
    // readdir returns null both at the end and on error; only errno cleared before each call tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), entry_type(dir, *entry)});
  }
  const int err = errno;
  ::closedir(dir);
  // A listing that breaks off part way returns the error and drops the entries read so far.
  if (err != 0) return std::unexpected(Error::at(path, err));
  return entries;
}

std::expected<void, Error> flush_to_disk(const std::filesystem::path& path) {
  // AT_FDCWD makes a relative path resolve against the working directory.
  return flush_to_disk_at(AT_FDCWD, path.c_str(), path.native());
}

std::expected<void, Error> flush_to_disk_at(int at, const char* name, std::string_view path) {
  // O_NONBLOCK keeps the open from blocking on a FIFO standing at the name.
  const int fd = ::openat(at, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(Error::at(path, errno));
  const int err = os::flush_descriptor(fd);
  ::close(fd);
  if (err != 0) return std::unexpected(Error::at(path, err));
  return {};
}

}  // namespace platform
