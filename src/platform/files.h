#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

/// The whole file as bytes; failure "{path}: {system text}". Opens blocking and
/// reads without a bound: only for files the system itself provides (/proc);
/// files that come from outside go through `read_regular_file`.
std::expected<std::string, Error> read_file(const std::filesystem::path& path);

/// Creates or truncates the file and writes all the bytes.
/// Failure "{path}: {system text}", with the errno kept.
std::expected<void, Error> write_file(const std::filesystem::path& path, std::string_view bytes);

/// Writes the bytes to a file created new at `path`, for the fixed names of our
/// own temporary files and stamps: whatever stands at the name (a leftover of
/// an earlier write, or a link planted there) is removed, never opened or
/// written through. Failure "{path}: {system text}", with the errno kept
/// (EISDIR for a folder at the name, which stays).
std::expected<void, Error> write_new_file(const std::filesystem::path& path, std::string_view bytes);

/// Writes the bytes beside the target under a unique temporary name and renames
/// it into place, so readers never see half a file; the temporary file is removed
/// on failure. Creates no folders. Failure carries the system's errno.
std::expected<void, Error> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

/// Whether the path is a regular file or a folder (links followed); errors read as false.
bool is_file(const std::filesystem::path& path);
bool is_dir(const std::filesystem::path& path);

/// Creates the folder and its missing parents (0777 before the umask).
std::expected<void, Error> create_dirs(const std::filesystem::path& path);

}  // namespace platform
