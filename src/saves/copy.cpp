#include "saves/copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include <fmt/core.h>

#include "platform/utf8.h"
#include "saves/file_ops.h"

namespace saves {
namespace {

std::string path_error(const std::filesystem::path& path, const platform::Error& error) {
  return fmt::format("{}: {}", platform::path_text(path), error.text);
}

// Sets only the modification time, by path: the file is never opened, so a
// read-only copy gets its time too.
void set_modified(const std::filesystem::path& path, const timespec& when) {
  const timespec times[2] = {{0, UTIME_OMIT}, when};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

std::expected<void, std::string> copy_tree(const std::filesystem::path& from, const std::filesystem::path& to,
                                           const std::vector<std::string>& skip) {
  std::error_code ec;
  // A link standing where the folder goes is replaced, never written through.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(to, ec))) {
    if (auto removed = file_ops::remove_all(to); !removed) return std::unexpected(path_error(to, removed.error()));
  }
  if (auto made = file_ops::create_dirs(to); !made) return std::unexpected(path_error(to, made.error()));

  std::filesystem::directory_iterator it(from, ec);
  if (ec) return std::unexpected(path_error(from, platform::Error::system(ec.value())));
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;  // the rest of the listing cannot be read
    const std::filesystem::path& source = it->path();
    const std::string name = source.filename().string();
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;

    std::error_code type_ec;
    const auto type = it->symlink_status(type_ec).type();
    if (type_ec) continue;
    if (type == std::filesystem::file_type::regular) {
      if (auto copied = saves::copy_file(source, to / source.filename()); !copied) return copied;
    } else if (type == std::filesystem::file_type::directory) {
      if (auto copied = copy_tree(source, to / source.filename()); !copied) return copied;
    }
  }
  return {};
}

std::expected<void, std::string> copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (auto copied = file_ops::copy_file(from, to); !copied) return std::unexpected(path_error(from, copied.error()));
  std::error_code ec;
  const auto modified = std::filesystem::last_write_time(from, ec);
  if (!ec) {
    const auto since_epoch = std::chrono::file_clock::to_sys(modified).time_since_epoch();
    const auto secs = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - secs);
    set_modified(to, timespec{time_t(secs.count()), long(nanos.count())});
  }
  return {};
}

void set_mtime(const std::filesystem::path& path, std::uint64_t secs) {
  if (secs == 0) return;
  set_modified(path, timespec{time_t(secs), 0});
}

}  // namespace saves
