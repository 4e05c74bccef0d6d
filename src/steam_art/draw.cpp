#include "steam_art/draw.h"

#include <algorithm>

#include "graphics/compose.h"
#include "steam_art/canvas.h"
#include "steam_art/capsule.h"

// Single precision throughout (built with -ffp-contract=off). Each constant is
// a share of its canvas side, rounded to the nearest single-precision value.

namespace steam_art {
namespace {

/// 0.84 × 600 in single precision: 504 − 2⁻¹⁵, not 504.
constexpr float portrait_logo_width = 0.84f * 600.0f;
static_assert(portrait_logo_width < 504.0f);
constexpr float portrait_logo_y = 414.0f;        // 0.46 × 900
constexpr float landscape_logo_height = 266.6f;  // 0.62 × 430
constexpr float landscape_max_width = 552.0f;    // 0.6 × 920
constexpr float landscape_logo_y = 202.1f;       // 0.47 × 430
constexpr float hero_logo_height = 372.0f;       // 0.6 × 620
constexpr float hero_logo_y = 291.4f;            // 0.47 × 620
constexpr float hero_crop_bias = 0.33f;

/// The background over the whole banner, darkened toward the bottom.
graphics::RgbaImage hero_banner(const graphics::RgbaImage& background) {
  Canvas canvas = fill(background, 1920, 620, hero_crop_bias);
  for (std::uint32_t row = 0; row < canvas.height; ++row) {
    float v = std::clamp(((static_cast<float>(row) + 0.5f) / 620.0f - 0.45f) / 0.55f, 0.0f, 1.0f);
    v = v * v * (3.0f - 2.0f * v) * 0.32f + 0.08f;
    for (std::uint32_t col = 0; col < canvas.width; ++col) mix_toward(canvas.at(col, row), dark_base, v);
  }
  return canvas.to_rgba();
}

}  // namespace

Images draw(const graphics::RgbaImage& icon, const std::optional<graphics::RgbaImage>& background) {
  const graphics::RgbaImage& backdrop = background ? *background : icon;
  const float w = static_cast<float>(icon.width);
  const float h = static_cast<float>(icon.height);
  return {
      capsule(icon, backdrop, 600, 900, portrait_logo_width, portrait_logo_y),
      capsule(icon, backdrop, 920, 430, std::min(w * landscape_logo_height / h, landscape_max_width), landscape_logo_y),
      background ? hero_banner(*background) : capsule(icon, icon, 1920, 620, w * hero_logo_height / h, hero_logo_y),
      graphics::compose(icon, 256),
  };
}

}  // namespace steam_art
