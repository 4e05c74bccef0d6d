/*
 * Finds the ".app" bundle around the running executable by walking up its path, and checks a
 * bundle for the custom-icon file.
 */
#include "platform/bundle.h"

#include <system_error>

#include "platform/files.h"
#include "platform/self.h"

namespace platform {
namespace fs = std::filesystem;

std::optional<fs::path> app_bundle() {
  auto executable = platform::executable_path();
  if (!executable) return std::nullopt;
  return bundle_above(*executable);
}

std::optional<fs::path> bundle_above(const fs::path& path) {
  for (fs::path at = path; !at.empty(); at = at.parent_path()) {
    if (at.extension() == ".app" && platform::is_dir(at / "Contents")) return at;
    // At the root, parent_path returns the same path, so this break ends the walk.
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

bool has_finder_icon(const fs::path& bundle) {
  std::error_code ec;
  auto status = fs::status(bundle / "Icon\r", ec);
  // An error while reading the status counts as no icon.
  return !ec && fs::exists(status);
}

}  // namespace platform
