#include "platform/folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/utf8.h"

namespace platform {

std::expected<std::vector<FolderEntry>, Error> list_folder(const std::filesystem::path& folder) {
  std::vector<FolderEntry> entries;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    const auto type = it->symlink_status(type_ec).type();
    entries.push_back({it->path().filename().string(), type_ec ? std::filesystem::file_type::none : type});
  }
  if (ec) return std::unexpected(Error::at(path_text(folder), ec.value()));
  return entries;
}

std::expected<void, Error> flush_to_disk(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(Error::at(path_text(path), errno));
#if defined(__APPLE__)
  // fsync leaves the data in the drive's cache on macOS; F_FULLFSYNC does not,
  // but some file systems refuse it, and then fsync is the best there is.
  bool flushed = ::fcntl(fd, F_FULLFSYNC) == 0 || ::fsync(fd) == 0;
#else
  bool flushed = ::fsync(fd) == 0;
#endif
  const int err = errno;
  ::close(fd);
  if (!flushed) return std::unexpected(Error::at(path_text(path), err));
  return {};
}

}  // namespace platform
