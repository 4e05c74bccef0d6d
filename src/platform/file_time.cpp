/*
 * Turns stat modification times into unsigned Unix counts, and reads or sets a file's size and
 * modification time through stat and utimensat.
 */
#include "platform/file_time.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files_os.h"

namespace platform {

std::optional<UnixNanos> FileTime::unix_nanos() const {
  // Times before 1970 have negative secs, which an unsigned count cannot hold.
  if (secs < 0) return std::nullopt;
  // 128 bits hold any int64 seconds times 10^9; secs 2, nanos 5 gives 2000000005.
  return UnixNanos(secs) * 1'000'000'000u + nanos;
}

std::optional<std::uint64_t> FileTime::unix_secs() const {
  if (secs < 0) return std::nullopt;
  return std::uint64_t(secs);
}

std::expected<FileFacts, Error> file_facts(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(Error::at(path, errno));
  const timespec& modified = os::modified_time(st);
  return FileFacts{std::uint64_t(st.st_size), FileTime{std::int64_t(modified.tv_sec), std::uint32_t(modified.tv_nsec)}};
}

std::expected<void, Error> set_modified(const std::filesystem::path& path, FileTime time) {
  // UTIME_OMIT in the first slot leaves the access time; the second slot sets the modification
  // time.
  const timespec times[2] = {{0, UTIME_OMIT}, {time_t(time.secs), long(time.nanos)}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return std::unexpected(Error::at(path, errno));
  return {};
}

}  // namespace platform
