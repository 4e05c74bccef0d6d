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
  // One listing per open folder; the folder's path is kept once, not per
  // level, so memory grows with the depth rather than with its square.
  struct Listing {
    std::vector<platform::FolderEntry> entries;
    std::size_t next = 0;
  };
  std::vector<Listing> open;
  std::filesystem::path folder = root;
  std::filesystem::path relative;
  auto enter = [&]() -> Outcome {
    auto entries = list(std::as_const(folder));
    if (!entries) return std::unexpected(std::move(entries.error()));
    open.push_back(Listing{std::move(*entries)});
    return {};
  };

  if (auto entered = enter(); !entered) return entered;
  while (!open.empty()) {
    Listing& listing = open.back();
    if (listing.next == listing.entries.size()) {
      if (auto left = leave(std::as_const(folder)); !left) return left;
      open.pop_back();
      folder = folder.parent_path();
      relative = relative.parent_path();
      continue;
    }
    const platform::FolderEntry& entry = listing.entries[listing.next++];
    const TreeStep step{folder / entry.name, relative / entry.name, entry.type, open.size() == 1};
    auto descend = visit(step);
    if (!descend) return std::unexpected(std::move(descend.error()));
    if (*descend && step.type == std::filesystem::file_type::directory) {
      folder = step.path;
      relative = step.relative;
      if (auto entered = enter(); !entered) return entered;
    }
  }
  return {};
}

}  // namespace saves
