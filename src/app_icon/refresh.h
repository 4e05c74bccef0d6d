#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app_icon {

/// The change key of a file: "{path}@{modification time in nanoseconds}", with
/// 0 when the time cannot be read; the empty text for no file.
std::string key(const std::optional<std::filesystem::path>& path);

/// Keeps `dst` holding the 1024-pixel icon composed from the PNG file `src`,
/// recomposing only when the stamp file beside it ("….png.src") no longer
/// matches the source's path, size and modification second. Serialised across
/// the process. Answers `dst` when it is a regular file afterwards. Never fails:
/// problems go to standard error.
std::optional<std::filesystem::path> refresh(const std::filesystem::path& dst,
                                             const std::optional<std::filesystem::path>& src);

}  // namespace app_icon
