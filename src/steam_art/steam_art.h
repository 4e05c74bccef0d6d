#pragma once

#include <array>
#include <optional>
#include <string>

namespace core {
struct Settings;
}

namespace steam_art {

/// Four PNG files: portrait capsule, landscape capsule, hero, icon.
using Pngs = std::array<std::string, 4>;

/// The Steam library's artwork drawn from the copy's icon and background (the
/// built install's, else the copy's ICON0.PNG and PIC1.PNG). None when there is
/// no icon or it cannot be read, decoded or encoded; an unusable background is
/// drawn as if there were none.
std::optional<Pngs> steam_art(const core::Settings& settings);

}  // namespace steam_art
