#pragma once

// Copies of save folders that keep each file's modification time.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"

namespace saves {

/// Copies the folder tree into `to` (merging with what is there). Only regular
/// files and folders are copied; links and other entries are skipped. Names in
/// `skip` (at most two) are skipped at the top level only. A link standing at a
/// destination file or folder is replaced, never written through. A folder whose
/// listing cannot be read whole fails the copy. Failure "PATH: error".
std::expected<void, platform::Error> copy_tree(const std::filesystem::path& from, const std::filesystem::path& to,
                                               const std::vector<std::string>& skip = {});

/// Copies one file (content and permission bits) and gives the copy the source's
/// modification time. Failure "SOURCE: error".
std::expected<void, platform::Error> copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

/// Sets the file's modification time to `secs` (access time untouched); 0 does
/// nothing; failures are silent.
void set_mtime(const std::filesystem::path& path, std::uint64_t secs);

}  // namespace saves
