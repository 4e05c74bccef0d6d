#pragma once

#include <filesystem>
#include <optional>

#include "core/text.h"

namespace core {
struct Settings;
}

namespace app_icon {

/// Where the composed icon lives: "app-icon.png" in the data folder.
std::filesystem::path composed_icon_file();

/// The picture to compose from: the built install's icon when that file exists,
/// else the copy's ICON0.PNG when it exists; nullopt otherwise.
std::optional<std::filesystem::path> icon_source(const core::Settings& settings);

/// With gameIcon on, the composed icon brought up to date from `icon_source`;
/// nullopt when gameIcon is off or no icon file exists.
std::optional<std::filesystem::path> composed_icon(const core::Settings& settings);

/// Replaces every PS3_WINDOW_ICON value that is exactly "game" with the
/// composed icon's path, when there is one; other pairs stay as they are.
void game_window_icon(const core::Settings& settings, core::EnvPairs& env);

}  // namespace app_icon
