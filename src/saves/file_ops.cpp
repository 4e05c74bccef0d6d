/*
 * Wraps each file operation the saves code performs so a test can fail the N-th one with EIO
 * before anything is touched. Failures become an Outcome carrying only the system's reason, so
 * callers can add the path themselves. Every public operation first calls injected_failure, which
 * bumps a shared atomic counter; fail_at sets the failing numbers and resets that counter, and
 * count reads it. Removing and flushing a tree go through platform::depth_first with the private
 * listing. Each entry is handled by name inside its open folder, and each folder is handled after
 * its contents.
 */
#include "saves/file_ops.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/depth_first.h"
#include "platform/files.h"
#include "platform/regular_file.h"

namespace saves::file_ops {
namespace {

namespace fs = std::filesystem;

// The operation numbers that fail, counted from 1, with 0 meaning none; g_count is the number of
// operations attempted since the last fail_at.
std::atomic<unsigned> g_fail_at{0};
std::atomic<unsigned> g_fail_also{0};
std::atomic<unsigned> g_count{0};

// Counts one operation; true when the test seam says this one fails.
bool injected_failure() {
  // Pre-increment makes the first operation number 1. With fail_at(3, 5), the third and fifth
  // calls return true and every other call returns false.
  const unsigned n = ++g_count;
  return (g_fail_at != 0 && n == g_fail_at) || (g_fail_also != 0 && n == g_fail_also);
}

Outcome failed(int err) { return std::unexpected(platform::Error::system(err)); }

Outcome from(const std::error_code& ec) {
  if (ec) return failed(ec.value());
  return {};
}

// The platform's "{path}: {reason}" as the reason alone.
platform::Error reason(const platform::Error& error) {
  // A failure carrying an errno keeps only that errno; any other failure is reported with the
  // not_a_regular_file text instead of the platform's path-prefixed message.
  if (error.sys != 0) return platform::Error::system(error.sys);
  return platform::Error::message(std::string(platform::not_a_regular_file));
}

std::expected<std::vector<platform::FolderEntry>, platform::Error> listing(const platform::OpenFolder& folder) {
  auto entries = platform::list_entries(folder);
  if (!entries) return std::unexpected(reason(entries.error()));
  return entries;
}

Outcome remove_path(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);  // a path already gone is no error
  return from(ec);
}

// Removes a file (or an empty folder) reached from its open folder; one already gone is no error.
Outcome remove_at(platform::Place place, bool folder) {
  // ENOENT is tolerated so an entry that vanished after the listing doesn't fail the walk;
  // AT_REMOVEDIR removes only an empty folder.
  if (::unlinkat(place.at, place.name, folder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) return failed(errno);
  return {};
}

Outcome flush_at(const platform::TreeStep& step) {
  if (auto flushed = platform::flush_to_disk_at(step.place.at, step.place.name, step.path); !flushed) {
    return std::unexpected(reason(flushed.error()));
  }
  return {};
}

Outcome flush(const fs::path& path) {
  if (auto flushed = platform::flush_to_disk(path); !flushed) return std::unexpected(reason(flushed.error()));
  return {};
}

Outcome remove_tree(const fs::path& root) {
  std::error_code ec;
  const auto status = fs::symlink_status(root, ec);
  // A root that is already missing succeeds. symlink_status does not follow a link, so a link to a
  // folder, or any other non-folder, is removed itself by remove_path.
  if (ec) return ec == std::errc::no_such_file_or_directory ? Outcome{} : from(ec);
  if (status.type() != fs::file_type::directory) return remove_path(root);
  // Each folder is listed whole before anything in it goes, and goes itself once empty.
  return platform::depth_first(
      root, listing,
      [](const platform::TreeStep& step) -> std::expected<bool, platform::Error> {
        // Only folders return true; any other entry is unlinked by name in its open folder, and
        // the final callback removes each folder once its entries are gone.
        if (step.type == fs::file_type::directory) return true;
        if (auto removed = remove_at(step.place, false); !removed) return std::unexpected(removed.error());
        return false;
      },
      [](const platform::TreeStep& folder) { return remove_at(folder.place, true); });
}

}  // namespace

Outcome create_dirs(const fs::path& dir) {
  if (injected_failure()) return failed(EIO);
  // Copies make folders one level at a time: one mkdir then, rather than a
  // look at every parent, which would cost the square of a deep tree's depth.
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  std::error_code ec;
  // EEXIST is accepted only when the existing path is a folder; any other failure, such as a
  // missing parent, falls to platform::create_dirs, which also creates the parents.
  if (errno == EEXIST && fs::is_directory(dir, ec)) return {};
  auto made = platform::create_dirs(dir);
  if (!made) return std::unexpected(platform::Error::system(made.error().sys));
  return {};
}

Outcome create_dir_at(int at, const char* name, std::string_view path) {
  if (injected_failure()) return failed(EIO);
  // The length check gives a name inside an open folder the same ENAMETOOLONG limit that a call
  // with the whole path would hit.
  if (path.size() >= PATH_MAX) return failed(ENAMETOOLONG);
  if (::mkdirat(at, name, 0777) == 0) return {};
  // errno is saved before fstatat can overwrite it. fstatat with no flags follows links, so an
  // existing link to a folder counts as already there.
  const int err = errno;
  struct stat facts {};
  if (err == EEXIST && ::fstatat(at, name, &facts, 0) == 0 && S_ISDIR(facts.st_mode)) return {};
  return failed(err);
}

std::expected<std::vector<platform::FolderEntry>, platform::Error> list(const platform::OpenFolder& folder) {
  if (injected_failure()) return std::unexpected(platform::Error::system(EIO));
  return listing(folder);
}

Outcome copy_file(const fs::path& from_path, const fs::path& to) {
  if (injected_failure()) return failed(EIO);
  std::error_code ec;
  // A link at the destination is replaced, never written through.
  if (fs::is_symlink(fs::symlink_status(to, ec))) {
    // unlink removes only the link, so copy_regular_file then creates a fresh file in its place.
    if (::unlink(to.c_str()) != 0) return failed(errno);
  }
  if (auto copied = platform::copy_regular_file(from_path, to); !copied) return std::unexpected(reason(copied.error()));
  return {};
}

Outcome write_file(const fs::path& path, std::string_view bytes) {
  if (injected_failure()) return failed(EIO);
  if (auto written = platform::write_file(path, bytes); !written) return failed(written.error().sys);
  return {};
}

Outcome rename(const fs::path& from_path, const fs::path& to) {
  if (injected_failure()) return failed(EIO);
  // POSIX rename replaces an existing file at the target, or an empty folder when renaming a
  // folder; errno gives the reason on failure.
  if (std::rename(from_path.c_str(), to.c_str()) != 0) return failed(errno);
  return {};
}

Outcome remove_all(const fs::path& path) {
  if (injected_failure()) return failed(EIO);
  return remove_tree(path);
}

Outcome flush_tree(const fs::path& folder) {
  if (injected_failure()) return failed(EIO);
  auto flushed = platform::depth_first(
      folder, listing,
      [](const platform::TreeStep& step) -> std::expected<bool, platform::Error> {
        if (step.type == fs::file_type::directory) return true;
        // Entries that are neither folders nor regular files, such as links, are skipped, so
        // nothing a link points to gets flushed.
        if (step.type != fs::file_type::regular) return false;
        if (auto done = flush_at(step); !done) return std::unexpected(done.error());
        return false;
      },
      flush_at);
  if (!flushed) return flushed;
  // The holding folder is flushed last so the tree's own name in it reaches the disk; a failed
  // tree flush returns before this step.
  return flush(folder.parent_path());
}

void fail_at(unsigned n, unsigned also) {
  g_fail_at = n;
  g_fail_also = also;
  // The targets are set before the count is reset, so the very next operation is number 1.
  g_count = 0;
}

unsigned count() { return g_count; }

}  // namespace saves::file_ops
