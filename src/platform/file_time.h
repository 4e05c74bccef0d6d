#pragma once

// File times read from stat and written with utimensat, over the whole range
// the system keeps (the standard library's file clock ends in 2262).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "platform/error.h"

namespace platform {

/// Nanoseconds since 1970 as an unsigned 128-bit count.
__extension__ using UnixNanos = unsigned __int128;

/// A modification time as the system keeps it: whole seconds since 1970
/// (negative before) and the nanoseconds into that second.
struct FileTime {
  std::int64_t secs = 0;
  std::uint32_t nanos = 0;

  /// Whole nanoseconds since 1970; nullopt before 1970.
  std::optional<UnixNanos> unix_nanos() const;
  /// Whole seconds since 1970; nullopt before 1970.
  std::optional<std::uint64_t> unix_secs() const;

  bool operator==(const FileTime&) const = default;
};

/// What stat tells of a file.
struct FileFacts {
  std::uint64_t size = 0;
  FileTime modified;
};

/// The size and modification time of the file (links followed).
/// Failure "{path}: {system text}".
std::expected<FileFacts, Error> file_facts(const std::filesystem::path& path);

/// Sets only the modification time (links followed, access time untouched).
/// The file is never opened, so a read-only file takes the time too.
std::expected<void, Error> set_modified(const std::filesystem::path& path, FileTime time);

}  // namespace platform
