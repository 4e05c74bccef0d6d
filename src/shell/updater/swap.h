#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace shell::updater {

/// The hidden names beside a bundle that an install works with.
struct SwapPaths {
  std::filesystem::path bundle;    // ".../NAME.app"
  std::filesystem::path download;  // ".NAME.app.download": the package
  std::filesystem::path incoming;  // ".NAME.app.incoming": the unpacked package
  std::filesystem::path previous;  // ".NAME.app.previous": the old bundle during two renames

  static SwapPaths beside(const std::filesystem::path& bundle);
};

/// The file operations a swap makes, each answering 0 or an errno; tests make them fail.
struct SwapSteps {
  std::function<int(const std::filesystem::path&, const std::filesystem::path&)> exchange;
  std::function<int(const std::filesystem::path&, const std::filesystem::path&)> rename;

  static SwapSteps system();
};

/// Clears what an earlier install left behind; an old bundle left in
/// ".previous" with nothing at the bundle's path is put back first.
void clear_leftovers(const SwapPaths& paths);

/// Puts `new_bundle` at the bundle's path: one atomic exchange, else (when the
/// file system cannot exchange) two renames, the first undone when the second
/// fails. On failure the old bundle is where it was.
std::expected<void, std::string> swap_bundle(const SwapPaths& paths, const std::filesystem::path& new_bundle,
                                             const SwapSteps& steps);

}  // namespace shell::updater
