/*
 * Reads, compares and copies regular files through descriptors. open_regular opens without
 * blocking and checks the opened descriptor with fstat; each operation then reads through a reused
 * 64 KiB Piece and retries reads interrupted by signals. Fd closes descriptors on every early
 * return, so failure paths just return an Error naming the path. Whole reads are bounded twice, by
 * the size fstat reports and by the bytes actually read.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "platform/utf8.h"

namespace platform {
namespace {

// Small enough that the allocator hands out reused memory instead of mapping
// (and zero-filling) fresh pages for every file read.
constexpr std::size_t piece_size = 64 * 1024;

/// One piece of a file in memory; left uninitialised, as every use fills it first.
struct Piece {
  std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(piece_size);
  char* data() { return bytes.get(); }
  static constexpr std::size_t size() { return piece_size; }
};

/// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Error failed_at(const std::filesystem::path& path, int err) { return Error::at(path, err); }

Error not_regular(const std::filesystem::path& path) {
  return Error::message(fmt::format("{}: {}", path_text(path), not_a_regular_file));
}

/// Opens for reading without blocking (a FIFO without a writer would wait) and
/// checks that a regular file was opened.
std::expected<void, Error> open_regular(const std::filesystem::path& path, Fd& file, struct stat& st,
                                        AtLink at_link = AtLink::follow) {
  // O_NONBLOCK keeps open from waiting on a FIFO with no writer; O_NOFOLLOW is added only when
  // at_link refuses, so a link at the path itself then fails to open.
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (at_link == AtLink::refuse ? O_NOFOLLOW : 0));
  if (file.fd < 0) return std::unexpected(failed_at(path, errno));
  if (::fstat(file.fd, &st) != 0) return std::unexpected(failed_at(path, errno));
  // The type is checked on the opened descriptor, so the file checked is the one read even if the
  // name changes meanwhile.
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular(path));
  return {};
}

/// Reads the next piece into `buffer`; 0 at the end, -1 with errno on failure.
ssize_t read_piece(int fd, Piece& buffer) {
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A read interrupted by a signal before any data is retried; any other failure returns -1 with
    // errno intact.
    if (got >= 0 || errno != EINTR) return got;
  }
}

/// Reads until the buffer is full or the file ends: the count read, -1 with errno.
ssize_t read_full(int fd, Piece& buffer) {
  std::size_t filled = 0;
  // Keeps reading after short reads, so same_regular_content compares both files in equal-sized
  // pieces at the same offsets.
  while (filled < buffer.size()) {
    const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    filled += std::size_t(got);
  }
  return ssize_t(filled);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(std::size_t(put));
  }
  return true;
}

}  // namespace

std::expected<std::string, Error> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                    AtLink at_link) {
  Fd file;
  struct stat st {};
  if (auto opened = open_regular(path, file, st, at_link); !opened) return std::unexpected(opened.error());
  // The size from fstat rejects an oversize file before any byte is read; the check in the loop
  // catches growth afterwards.
  if (std::uint64_t(st.st_size) > max_bytes) return std::unexpected(failed_at(path, EFBIG));
  std::string bytes;
  bytes.reserve(std::size_t(st.st_size));
  Piece buffer;
  while (true) {
    const ssize_t got = read_piece(file.fd, buffer);
    if (got < 0) return std::unexpected(failed_at(path, errno));
    if (got == 0) return bytes;
    // A file that grows while it is read stops at the bound too.
    if (std::uint64_t(got) > max_bytes - bytes.size()) return std::unexpected(failed_at(path, EFBIG));
    bytes.append(buffer.data(), std::size_t(got));
  }
}

std::expected<void, Error> read_regular_pieces(const std::filesystem::path& path,
                                               const std::function<void(std::string_view)>& consume) {
  Fd file;
  struct stat st {};
  if (auto opened = open_regular(path, file, st); !opened) return opened;
  Piece buffer;
  while (true) {
    const ssize_t got = read_piece(file.fd, buffer);
    if (got < 0) return std::unexpected(failed_at(path, errno));
    if (got == 0) return {};
    // The view points into the reused buffer and is valid only during this call.
    consume(std::string_view(buffer.data(), std::size_t(got)));
  }
}

std::expected<bool, Error> same_regular_content(const std::filesystem::path& a, const std::filesystem::path& b) {
  Fd file_a;
  Fd file_b;
  struct stat st_a {};
  struct stat st_b {};
  if (auto opened = open_regular(a, file_a, st_a); !opened) return std::unexpected(opened.error());
  if (auto opened = open_regular(b, file_b, st_b); !opened) return std::unexpected(opened.error());
  // Different sizes answer false without reading any content.
  if (st_a.st_size != st_b.st_size) return false;
  Piece piece_a;
  Piece piece_b;
  while (true) {
    const ssize_t got_a = read_full(file_a.fd, piece_a);
    if (got_a < 0) return std::unexpected(failed_at(a, errno));
    const ssize_t got_b = read_full(file_b.fd, piece_b);
    if (got_b < 0) return std::unexpected(failed_at(b, errno));
    if (got_a != got_b || std::memcmp(piece_a.data(), piece_b.data(), std::size_t(got_a)) != 0) return false;
    if (got_a == 0) return true;
  }
}

std::expected<void, Error> copy_regular_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  Fd source;
  struct stat st {};
  if (auto opened = open_regular(from, source, st); !opened) return opened;

  Fd target;
  target.fd =
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, st.st_mode & 07777);
  if (target.fd < 0) return std::unexpected(failed_at(to, errno));
  struct stat target_st {};
  if (::fstat(target.fd, &target_st) != 0) return std::unexpected(failed_at(to, errno));
  if (!S_ISREG(target_st.st_mode)) return std::unexpected(not_regular(to));
  // The mode given to open applies only when the file is created and is reduced by the umask, so
  // fchmod sets the source's bits in every case.
  if (::fchmod(target.fd, st.st_mode & 07777) != 0) return std::unexpected(failed_at(to, errno));

  Piece buffer;
  while (true) {
    const ssize_t got = read_piece(source.fd, buffer);
    if (got < 0) return std::unexpected(failed_at(from, errno));
    if (got == 0) break;
    if (!write_all(target.fd, std::string_view(buffer.data(), std::size_t(got)))) {
      return std::unexpected(failed_at(to, errno));
    }
  }
  // The descriptor is taken out of the Fd before closing so the destructor does not close it
  // again, and a failed close becomes an error for the target.
  const int fd = target.fd;
  target.fd = -1;
  if (::close(fd) != 0) return std::unexpected(failed_at(to, errno));
  return {};
}

}  // namespace platform
