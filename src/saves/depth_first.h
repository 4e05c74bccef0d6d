#pragma once

// One way through a folder tree for the walk, the copy, the removal and the
// flush: depth first in listing order, with a stack on the heap instead of
// recursion, so a tree thousands of folders deep never exhausts a thread's
// stack (secondary threads on macOS have 512 KiB). Each folder is listed whole
// before its entries are visited, so no folder stays open on the way down.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/folders.h"

namespace saves {

/// One entry met on the way.
struct TreeStep {
  std::filesystem::path path;      // the entry's full path
  std::filesystem::path relative;  // its path below the root
  std::filesystem::file_type type;  // its own type, links not followed (none when unknown)
  bool top;                        // directly inside the root
};

/// Walks the tree under `root`:
///   list(folder)  -> std::expected<std::vector<platform::FolderEntry>, E>, the root's first;
///   visit(step)   -> std::expected<bool, E> for every entry, true to go into a folder;
///   leave(folder) -> std::expected<void, E> after a folder's last entry, the root's last.
/// The first error ends the walk and is answered.
template <class List, class Visit, class Leave>
auto depth_first(const std::filesystem::path& root, List&& list, Visit&& visit, Leave&& leave)
    -> std::expected<void, typename std::invoke_result_t<List&, const std::filesystem::path&>::error_type> {
  using Outcome = std::expected<void, typename std::invoke_result_t<List&, const std::filesystem::path&>::error_type>;
  struct Folder {
    std::filesystem::path path;
    std::filesystem::path relative;
    std::vector<platform::FolderEntry> entries;
    std::size_t next = 0;
  };
  std::vector<Folder> open;
  auto enter = [&](std::filesystem::path path, std::filesystem::path relative) -> Outcome {
    auto entries = list(path);
    if (!entries) return std::unexpected(std::move(entries.error()));
    open.push_back(Folder{std::move(path), std::move(relative), std::move(*entries)});
    return {};
  };

  if (auto entered = enter(root, {}); !entered) return entered;
  while (!open.empty()) {
    Folder& folder = open.back();
    if (folder.next == folder.entries.size()) {
      if (auto left = leave(folder.path); !left) return left;
      open.pop_back();
      continue;
    }
    const platform::FolderEntry& entry = folder.entries[folder.next++];
    TreeStep step{folder.path / entry.name, folder.relative / entry.name, entry.type, open.size() == 1};
    auto descend = visit(std::as_const(step));
    if (!descend) return std::unexpected(std::move(descend.error()));
    if (*descend && step.type == std::filesystem::file_type::directory) {
      if (auto entered = enter(std::move(step.path), std::move(step.relative)); !entered) return entered;
    }
  }
  return {};
}

}  // namespace saves
