#pragma once

#include <filesystem>
#include <optional>

namespace platform {

/// The application bundle the launcher runs from; nullopt in a development build.
std::optional<std::filesystem::path> app_bundle();

/// The nearest path at or above `path` named "*.app" (case matters) that holds
/// a "Contents" folder.
std::optional<std::filesystem::path> bundle_above(const std::filesystem::path& path);

/// Whether the bundle or folder holds the custom-icon file "Icon\r".
bool has_finder_icon(const std::filesystem::path& bundle);

}  // namespace platform
