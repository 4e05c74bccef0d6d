#pragma once

// The few file operations that backups, copies and deletions perform. They go
// through here so a test can make the N-th one fail and watch what is left.

#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/folders.h"

namespace platform {
struct OpenFolder;
}

namespace saves::file_ops {

/// Each failure is the system's error text alone (callers add the path).
using Outcome = std::expected<void, platform::Error>;

/// Creates the folder and its missing parents (0777 before the umask).
Outcome create_dirs(const std::filesystem::path& dir);
/// Creates the folder `name` inside the open folder `at` (`path` is its whole
/// path, which fails past the system's limit as a path would); one already there is fine.
Outcome create_dir_at(int at, const char* name, std::string_view path);
/// Lists the folder a walk has open whole; a listing that breaks off fails.
std::expected<std::vector<platform::FolderEntry>, platform::Error> list(const platform::OpenFolder& folder);
/// Copies content and permission bits of a regular file, replacing an existing
/// file; a link at the destination is replaced, never written through.
Outcome copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
/// Writes the bytes to a new or truncated file.
Outcome write_file(const std::filesystem::path& path, std::string_view bytes);
/// Renames a file or folder.
Outcome rename(const std::filesystem::path& from, const std::filesystem::path& to);
/// Removes the path and, for a folder, everything in it. A symbolic link is
/// removed itself and never followed. A missing path is not an error.
Outcome remove_all(const std::filesystem::path& path);
/// Flushes every file and folder of the tree to the disk, then the folder that
/// holds it (so its name there is kept too). Links are not followed.
Outcome flush_tree(const std::filesystem::path& folder);

/// Test seam: from now on the `n`-th operation (counting from 1), and the
/// `also`-th when not 0, fails with EIO without touching anything; 0 makes none
/// fail. Resets the count.
void fail_at(unsigned n, unsigned also = 0);
/// Operations attempted since the last `fail_at`.
unsigned count();

}  // namespace saves::file_ops
