#pragma once

// Reading files that come from the user's folders, where a FIFO, a device or
// a link to /dev/zero can stand under any name: only regular files are read,
// they are opened without blocking, and whole reads have a size bound.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/links.h"

namespace platform {

/// The reason given for a FIFO, device, socket or folder; such errors carry no errno.
inline constexpr std::string_view not_a_regular_file = "not a regular file";

/// The whole content of a regular file (links followed unless `at_link` refuses
/// one at the path itself). Failure "{path}: {reason}": the system's text, "not a
/// regular file", or "File too large" (EFBIG) when it holds more than `max_bytes`.
std::expected<std::string, Error> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                    AtLink at_link = AtLink::follow);

/// Hands the content of a regular file (links followed) to `consume` piece by
/// piece, so memory holds one piece whatever the size. Failures as `read_regular_file`.
std::expected<void, Error> read_regular_pieces(const std::filesystem::path& path,
                                               const std::function<void(std::string_view)>& consume);

/// Whether two regular files (links followed) hold the same bytes: sizes are
/// compared first, then the contents piece by piece up to the first
/// difference. Failures as `read_regular_file`, naming the file that failed.
std::expected<bool, Error> same_regular_content(const std::filesystem::path& a, const std::filesystem::path& b);

/// Copies a regular file's content and permission bits (source links followed)
/// to `to`, created or truncated; a link or anything but a regular file at `to`
/// is refused, never written through. Failure "{path}: {reason}" naming the side that failed.
std::expected<void, Error> copy_regular_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
