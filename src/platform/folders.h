#pragma once

// Folder listings read whole, so a walk over a tree of any depth keeps no
// folder open and can run from a loop instead of recursion.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/links.h"

namespace platform {

/// One entry of a listing: its own name and its own type (links not followed);
/// file_type::none when the type could not be read.
struct FolderEntry {
  std::string name;
  std::filesystem::file_type type = std::filesystem::file_type::none;
};

/// Every entry of the folder in the order the system lists them. A folder that
/// cannot be opened, or a listing that breaks off, fails "{path}: {system text}";
/// with AtLink::refuse so does a link standing at `folder` itself.
std::expected<std::vector<FolderEntry>, Error> list_folder(const std::filesystem::path& folder,
                                                           AtLink at_link = AtLink::follow);

/// The same for a folder already open at `fd` (it stays open, its position
/// untouched); `path` names it in errors.
std::expected<std::vector<FolderEntry>, Error> list_open_folder(int fd, std::string_view path);

/// Flushes a file's or folder's data and metadata to the disk itself (on macOS
/// past the drive's cache too). Failure "{path}: {system text}".
std::expected<void, Error> flush_to_disk(const std::filesystem::path& path);

/// The same for `name` inside the open folder `at` (openat's pair); `path`
/// names it in errors.
std::expected<void, Error> flush_to_disk_at(int at, const char* name, std::string_view path);

}  // namespace platform
