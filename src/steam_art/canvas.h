#pragma once

#include <cstdint>
#include <vector>

#include "graphics/png.h"

namespace steam_art {

/// A working picture of single-precision red, green and blue on the 0..255
/// scale, three values a pixel, rows from the top; no alpha.
struct Canvas {
  std::vector<float> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  static Canvas sized(std::uint32_t width, std::uint32_t height);
  float* at(std::uint32_t x, std::uint32_t y) { return &pixels[(std::size_t{y} * width + x) * 3]; }

  /// Each channel rounded (halves away from zero) and clamped to 0..255; alpha 255.
  graphics::RgbaImage to_rgba() const;
};

/// The colour under every transparent part and the target of all darkening.
struct Rgb {
  float r;
  float g;
  float b;
};
inline constexpr Rgb dark_base{6.0f, 8.0f, 12.0f};
/// The card rim's and the underline's colour.
inline constexpr Rgb accent{54.0f, 214.0f, 255.0f};

/// Moves a pixel's colour toward `target` by `amount` (0 keeps it, 1 replaces it).
inline void mix_toward(float* pixel, Rgb target, float amount) {
  pixel[0] = pixel[0] + (target.r - pixel[0]) * amount;
  pixel[1] = pixel[1] + (target.g - pixel[1]) * amount;
  pixel[2] = pixel[2] + (target.b - pixel[2]) * amount;
}

/// A width × height canvas covered by the picture (scaled to cover, centred
/// across, `bias` of the excess height above), over the dark base.
Canvas fill(const graphics::RgbaImage& picture, std::uint32_t width, std::uint32_t height, float bias);

enum class Direction { horizontal, vertical };

/// One 5-tap box filter along every row or column of `src` into `dst` (both
/// width × height × 3), edge samples repeated.
void box_pass(const std::vector<float>& src, std::vector<float>& dst, std::uint32_t width, std::uint32_t height,
              Direction direction);

}  // namespace steam_art
