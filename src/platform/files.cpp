#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "platform/unique_fd.h"

namespace platform {

namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

/// A name no other writer of this process or another one picks at the same time.
std::string temp_name(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  return fmt::format(".{}.tmp-{}-{}-{:08x}", target.filename().native(), ::getpid(), counter++, salt);
}

/// Writes everything and closes; false with errno on failure.
bool write_and_close(int fd, std::string_view bytes) {
  bool written = write_all(fd, bytes);
  int err = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  errno = err;
  return written;
}

/// Opens `path` as a file that did not exist before: O_EXCL fails on any entry
/// at the name, a link included, without opening or following it. What stands
/// there is removed and the create tried again, a few times should something
/// keep appearing at the name; -1 with errno on failure.
int create_new(const std::filesystem::path& path) {
  constexpr int attempts = 8;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::expected<std::string, Error> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(Error::at(path, errno));
  UniqueFd guard(fd);
  std::string bytes;
  char chunk[65536];
  while (true) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::at(path, errno));
    }
    if (got == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

std::expected<void, Error> write_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || !write_and_close(fd, bytes)) return std::unexpected(Error::at(path, errno));
  return {};
}

std::expected<void, Error> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = create_new(path);
  if (fd < 0 || !write_and_close(fd, bytes)) return std::unexpected(Error::at(path, errno));
  return {};
}

std::expected<void, Error> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path.parent_path() / temp_name(path);
    // O_EXCL makes the name ours alone; 0666 lets the umask decide the mode.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(Error::at(temp, errno));
  }
  if (fd < 0) return std::unexpected(Error::at(temp, EEXIST));

  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    return std::unexpected(Error::at(path, err));
  };
  bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  int write_err = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    write_err = errno;
  }
  if (!written) return fail(write_err);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool is_dir(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::expected<void, Error> create_dirs(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(Error::at(path, ec.value()));
  return {};
}

}  // namespace platform
