#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/error.h"

namespace platform {

/// Reads a file from a folder the launcher does not own: only a regular file
/// (links followed), opened without blocking, of at most `max_bytes`. Failure
/// "{path}: {reason}": the system's text (ENOENT kept in `sys` for a missing
/// file), "not a regular file" or the system's "File too large".
std::expected<std::string, Error> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

}  // namespace platform
