#include "saves/file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace saves::file_ops {
namespace {

std::atomic<unsigned> g_fail_at{0};
std::atomic<unsigned> g_count{0};

// Counts one operation; true when the test seam says this one fails.
bool injected_failure() {
  const unsigned n = ++g_count;
  return g_fail_at != 0 && n == g_fail_at;
}

Outcome failed(int err) { return std::unexpected(platform::Error::system(err)); }

Outcome from(const std::error_code& ec) {
  if (ec) return failed(ec.value());
  return {};
}

Outcome remove_tree(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec) return ec == std::errc::no_such_file_or_directory ? Outcome{} : from(ec);
  if (status.type() == std::filesystem::file_type::directory) {
    // List first, then remove, so the listing never sees its own changes.
    std::vector<std::filesystem::path> children;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      children.push_back(it->path());
    }
    if (ec) return from(ec);
    for (const auto& child : children) {
      if (auto removed = remove_tree(child); !removed) return removed;
    }
  }
  std::filesystem::remove(path, ec);
  return from(ec);
}

}  // namespace

Outcome create_dirs(const std::filesystem::path& dir) {
  if (injected_failure()) return failed(EIO);
  auto made = platform::create_dirs(dir);
  if (!made) return std::unexpected(platform::Error::system(made.error().sys));
  return {};
}

Outcome copy_file(const std::filesystem::path& from_path, const std::filesystem::path& to) {
  if (injected_failure()) return failed(EIO);
  std::error_code ec;
  // A link at the destination is replaced, never written through.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(to, ec))) {
    if (::unlink(to.c_str()) != 0) return failed(errno);
  }
  std::filesystem::copy_file(from_path, to, std::filesystem::copy_options::overwrite_existing, ec);
  return from(ec);
}

Outcome write_file(const std::filesystem::path& path, std::string_view bytes) {
  if (injected_failure()) return failed(EIO);
  if (auto written = platform::write_file(path, bytes); !written) return failed(written.error().sys);
  return {};
}

Outcome rename(const std::filesystem::path& from_path, const std::filesystem::path& to) {
  if (injected_failure()) return failed(EIO);
  if (std::rename(from_path.c_str(), to.c_str()) != 0) return failed(errno);
  return {};
}

Outcome remove_all(const std::filesystem::path& path) {
  if (injected_failure()) return failed(EIO);
  return remove_tree(path);
}

void fail_at(unsigned n) {
  g_fail_at = n;
  g_count = 0;
}

unsigned count() { return g_count; }

}  // namespace saves::file_ops
