#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/utf8.h"

namespace platform {

std::expected<std::string, Error> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(Error::at(path_text(path), errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(Error::at(path_text(path), errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(Error::message(path_text(path) + ": not a regular file"));

  std::string bytes;
  char chunk[65536];
  while (true) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::at(path_text(path), errno));
    }
    if (got == 0) return bytes;
    // Checked while reading: the file may grow after fstat.
    if (bytes.size() + static_cast<std::size_t>(got) > max_bytes)
      return std::unexpected(Error::at(path_text(path), EFBIG));
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace platform
