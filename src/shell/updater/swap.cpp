/*
 * Manages the hidden sibling paths an install uses beside the bundle, and swaps a new bundle in.
 * SwapPaths::beside names those paths, and clear_leftovers empties them before and after an
 * install. swap_bundle acts only through a SwapSteps, whose exchange and rename each answer 0 or
 * an errno.
 */
#include "shell/updater/swap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/error.h"
#include "platform/exchange.h"
#include "platform/remove_tree.h"

namespace shell::updater {
namespace fs = std::filesystem;
namespace {

bool exists_no_follow(const fs::path& path) {
  struct stat info {};
  // lstat counts a symlink left at one of these names as present, even when it dangles.
  return ::lstat(path.c_str(), &info) == 0;
}

std::string failed(std::string_view what, const fs::path& path, int err) {
  return "the update could not " + std::string(what) + ": " + platform::Error::at(path, err).text;
}

}  // namespace

// For example, /Apps/X.app gives /Apps/.X.app.download, /Apps/.X.app.incoming and
// /Apps/.X.app.previous.
SwapPaths SwapPaths::beside(const fs::path& bundle) {
  const auto parent = bundle.parent_path();
  const auto name = bundle.filename().string();
  return {bundle, parent / ("." + name + ".download"), parent / ("." + name + ".incoming"),
          parent / ("." + name + ".previous")};
}

SwapSteps SwapSteps::system() {
  return {
      [](const fs::path& a, const fs::path& b) {
        auto done = platform::exchange_paths(a, b);
        return done ? 0 : done.error();
      },
      [](const fs::path& from, const fs::path& to) { return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno; }};
}

void clear_leftovers(const SwapPaths& paths) {
  // Repairs a rename swap cut off between its two renames: the old bundle is in ".previous" and
  // nothing is at the bundle's path.
  if (!exists_no_follow(paths.bundle) && exists_no_follow(paths.previous)) {
    std::rename(paths.previous.c_str(), paths.bundle.c_str());
  }
  for (const auto& path : {paths.download, paths.incoming, paths.previous}) {
    if (!exists_no_follow(path)) continue;
    // unlink handles files and links; when it fails, as it does for a folder, remove_tree takes
    // the whole tree.
    if (::unlink(path.c_str()) != 0) (void)platform::remove_tree(path);
  }
}

std::expected<void, std::string> swap_bundle(const SwapPaths& paths, const fs::path& new_bundle,
                                             const SwapSteps& steps) {
  int err = steps.exchange(new_bundle, paths.bundle);
  if (err == 0) return {};
  // Only errors meaning the file system cannot exchange fall back to the two renames.
  if (err != EINVAL && err != ENOTSUP && err != ENOSYS && err != EOPNOTSUPP) {
    return std::unexpected(failed("replace the app", paths.bundle, err));
  }
  if ((err = steps.rename(paths.bundle, paths.previous)) != 0) {
    return std::unexpected(failed("move the old app aside", paths.bundle, err));
  }
  if ((err = steps.rename(new_bundle, paths.bundle)) != 0) {
    // Moves the old bundle back; if this rename fails too, clear_leftovers restores it later.
    steps.rename(paths.previous, paths.bundle);
    return std::unexpected(failed("put the new app in place", paths.bundle, err));
  }
  return {};
}

}  // namespace shell::updater
