#include "saves/copy.h"

#include <algorithm>
#include <cstdint>

#include <fmt/core.h>

#include "platform/file_time.h"
#include "platform/utf8.h"
#include "saves/depth_first.h"
#include "saves/file_ops.h"

namespace saves {
namespace {

namespace fs = std::filesystem;

std::string path_error(const fs::path& path, const platform::Error& error) {
  return fmt::format("{}: {}", platform::path_text(path), error.text);
}

// Makes the destination folder; a link standing there is replaced, never written through.
std::expected<void, std::string> make_folder(const fs::path& to) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(to, ec))) {
    if (auto removed = file_ops::remove_all(to); !removed) return std::unexpected(path_error(to, removed.error()));
  }
  if (auto made = file_ops::create_dirs(to); !made) return std::unexpected(path_error(to, made.error()));
  return {};
}

}  // namespace

std::expected<void, std::string> copy_tree(const fs::path& from, const fs::path& to, const std::vector<std::string>& skip) {
  if (auto made = make_folder(to); !made) return made;
  auto list = [](const OpenFolder& folder) -> std::expected<std::vector<platform::FolderEntry>, std::string> {
    auto entries = file_ops::list(folder);
    if (!entries) return std::unexpected(path_error(fs::path(folder.path), entries.error()));
    return std::move(*entries);
  };
  // Targets are named from text, not joined as paths: joining parses every part again.
  std::string base = to.native();
  if (!base.ends_with('/')) base += '/';
  auto visit = [&](const TreeStep& step) -> std::expected<bool, std::string> {
    if (step.top && std::find(skip.begin(), skip.end(), step.relative) != skip.end()) return false;
    const fs::path target = base + std::string(step.relative);
    if (step.type == fs::file_type::regular) {
      if (auto copied = saves::copy_file(fs::path(step.path), target); !copied) return std::unexpected(copied.error());
    } else if (step.type == fs::file_type::directory) {
      if (auto made = make_folder(target); !made) return std::unexpected(made.error());
      return true;
    }
    return false;  // links, devices, sockets, pipes and unknown types are skipped
  };
  return depth_first(from, list, visit, [](const TreeStep&) -> std::expected<void, std::string> { return {}; });
}

std::expected<void, std::string> copy_file(const fs::path& from, const fs::path& to) {
  if (auto copied = file_ops::copy_file(from, to); !copied) return std::unexpected(path_error(from, copied.error()));
  if (auto facts = platform::file_facts(from)) (void)platform::set_modified(to, facts->modified);
  return {};
}

void set_mtime(const fs::path& path, std::uint64_t secs) {
  if (secs == 0 || secs > std::uint64_t(INT64_MAX)) return;
  (void)platform::set_modified(path, platform::FileTime{std::int64_t(secs), 0});
}

}  // namespace saves
