#pragma once

#include <array>
#include <optional>

#include "graphics/png.h"

namespace steam_art {

/// The four library pictures: portrait capsule (600 × 900), landscape capsule
/// (920 × 430), hero (1920 × 620) and icon (256 × 256), in this order.
using Images = std::array<graphics::RgbaImage, 4>;

/// Draws the four pictures from the copy's icon and, when there is one, its
/// background picture (else the icon serves as the backdrop).
Images draw(const graphics::RgbaImage& icon, const std::optional<graphics::RgbaImage>& background);

}  // namespace steam_art
