#pragma once

#include <cstdint>

#include "graphics/png.h"

namespace steam_art {

/// One library capsule of width × height (each at least 8): the backdrop
/// cover-cropped, blurred at an eighth of the size, darkened and lit by a cyan
/// glow; the logo `logo_width` wide, centred across at height `logo_y`, on a
/// dark rounded card with a cyan rim, a drop shadow and a glowing underline.
graphics::RgbaImage capsule(const graphics::RgbaImage& logo, const graphics::RgbaImage& backdrop, std::uint32_t width,
                            std::uint32_t height, float logo_width, float logo_y);

}  // namespace steam_art
