/*
 * Draws the launcher icon pixel by pixel as straight-alpha RGBA. For each pixel centre it takes
 * the signed distance to a rounded tile and to a lowered copy of it for the shadow, then turns
 * distances into coverage. It fills the tile with a vertical gradient blended toward a rim colour
 * near the edge, overlays the picture inside a smaller rounded rectangle, and places the tile over
 * the shadow. The picture is read through sample, whose premultiplied result mixes straight into
 * the tile colour.
 */
#include "graphics/compose.h"

#include <algorithm>
#include <cmath>

#include "graphics/shape.h"

// Every value is single precision and every expression keeps the order of
// operations of the icon's definition, so pixels come out bit for bit alike on
// every machine (the library is built with -ffp-contract=off for the same reason).

namespace graphics {
namespace {

/// Lengths at 1024 pixels; each is multiplied by the unit size / 1024.
constexpr float tile_half = 412.0f;
// tile_side is twice tile_half and serves as the gradient's height; at size 512, u is 0.5, so the
// tile spans 412 pixels.
constexpr float tile_side = 824.0f;
constexpr float tile_radius = 185.4f;
constexpr float rim_width = 3.0f;
constexpr float shadow_drop = 10.0f;
// shadow_fade is how far outside its shape the shadow takes to fall to nothing.
constexpr float shadow_fade = 28.0f;
constexpr float shadow_opacity = 0.38f;
constexpr float picture_side = 720.0f;
constexpr float picture_radius = 26.0f;

struct Rgb {
  float r;
  float g;
  float b;
};

constexpr Rgb gradient_top{19.0f, 26.0f, 36.0f};
constexpr Rgb rim_colour{42.0f, 55.0f, 71.0f};

// Rounds alpha × 255 and caps it at 255; for example, 0.38 gives 97.
std::uint8_t alpha_byte(float alpha) { return static_cast<std::uint8_t>(std::min(std::round(alpha * 255.0f), 255.0f)); }

std::uint8_t colour_byte(float value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f)); }

}  // namespace

Sample sample(const RgbaImage& image, float x, float y) {
  // Clamping to the last pixel centre repeats the edge pixels; width 1 gives max_x 0, so every x
  // reads column 0.
  const float max_x = static_cast<float>(image.width - 1);
  const float max_y = static_cast<float>(image.height - 1);
  x = std::clamp(x, 0.0f, max_x);
  y = std::clamp(y, 0.0f, max_y);
  const std::uint32_t x0 = static_cast<std::uint32_t>(std::floor(x));
  const std::uint32_t y0 = static_cast<std::uint32_t>(std::floor(y));
  // At the last column x has been clamped to it, so fx is 0 and x1's tap carries no weight.
  const std::uint32_t x1 = std::min(x0 + 1, image.width - 1);
  const std::uint32_t y1 = std::min(y0 + 1, image.height - 1);
  const float fx = x - static_cast<float>(x0);
  const float fy = y - static_cast<float>(y0);

  struct Tap {
    std::uint32_t x;
    std::uint32_t y;
    float weight;
  };
  const Tap taps[4] = {
      {x0, y0, (1.0f - fx) * (1.0f - fy)},
      {x1, y0, fx * (1.0f - fy)},
      {x0, y1, (1.0f - fx) * fy},
      {x1, y1, fx * fy},
  };
  Sample out;
  for (const Tap& tap : taps) {
    const std::uint8_t* p = &image.data[(std::size_t{tap.y} * image.width + tap.x) * 4];
    // Each tap's colour is weighted by its own alpha, so transparent pixels add no colour; for
    // example, fx 0.25 and fy 0 with x0 opaque and x1 transparent gives a = 0.75.
    const float w = tap.weight * (static_cast<float>(p[3]) / 255.0f);
    out.r += w * static_cast<float>(p[0]);
    out.g += w * static_cast<float>(p[1]);
    out.b += w * static_cast<float>(p[2]);
    out.a += w;
  }
  return out;
}

RgbaImage compose(const RgbaImage& picture, std::uint32_t size) {
  RgbaImage out{.data = std::vector<std::uint8_t>(std::size_t{size} * size * 4), .width = size, .height = size};
  if (size == 0) return out;

  const float s = static_cast<float>(size);
  // u scales the 1024-pixel lengths; for example, size 256 gives u 0.25, half 103 and radius
  // 46.35.
  const float u = s / 1024.0f;
  const float c = s / 2.0f;
  const float half = tile_half * u;
  const float radius = tile_radius * u;
  // At size 1024 the shadow's centre is 522, ten pixels below the tile's centre.
  const float shadow_cy = c + shadow_drop * u;
  const float tile_top = c - tile_half * u;
  const float tile_height = tile_side * u;
  const float rim = rim_width * u;
  const float fade = shadow_fade * u;

  const float pic_w = static_cast<float>(picture.width);
  const float pic_h = static_cast<float>(picture.height);
  // k fits the longer side to picture_side; for example, a 360×180 picture at size 1024 gives k 2
  // and a 720×360 area at px 152, py 332.
  const float k = picture_side * u / std::max(pic_w, pic_h);
  const float pw = k * pic_w;
  const float ph = k * pic_h;
  const float px = (s - pw) / 2.0f;
  const float py = (s - ph) / 2.0f;
  const float pic_cx = px + pw / 2.0f;
  const float pic_cy = py + ph / 2.0f;
  const float pic_radius = picture_radius * u;

  std::uint8_t* pixel = out.data.data();
  for (std::uint32_t row = 0; row < size; ++row) {
    const float y = static_cast<float>(row) + 0.5f;
    // t runs from 0 at the tile's top to 1 at its bottom and is clamped outside it, so the
    // gradient goes from 19,26,36 to 6,8,12.
    const float t = std::clamp((y - tile_top) / tile_height, 0.0f, 1.0f);
    const Rgb gradient{gradient_top.r - 13.0f * t, gradient_top.g - 18.0f * t, gradient_top.b - 24.0f * t};

    for (std::uint32_t col = 0; col < size; ++col, pixel += 4) {
      const float x = static_cast<float>(col) + 0.5f;
      const float d = rounded_rect_distance(x, y, c, c, half, half, radius);
      const float tile = coverage(d);

      const float ds = rounded_rect_distance(x, y, c, shadow_cy, half, half, radius);
      float shadow = shadow_opacity;
      // Inside the lowered shape the shadow has full opacity; outside it falls with the square of
      // the remaining fraction, so halfway through the fade gives 0.38 × 0.25 = 0.095.
      if (ds > 0.0f) {
        const float f = 1.0f - std::min(ds / fade, 1.0f);
        shadow = shadow_opacity * (f * f);
      }

      // Where the tile covers nothing, only black shadow is written.
      if (tile <= 0.0f) {
        pixel[0] = pixel[1] = pixel[2] = 0;
        pixel[3] = alpha_byte(shadow);
        continue;
      }

      // inner is the coverage of the tile shrunk by the rim width; tile minus inner is the rim
      // band, and m is that band's share of the tile's coverage.
      const float inner = std::clamp(0.5f - (d + rim), 0.0f, 1.0f);
      const float rim_amount = std::clamp(tile - inner, 0.0f, 1.0f);
      const float m = rim_amount / std::max(tile, 0.000001f);
      Rgb colour{gradient.r + (rim_colour.r - gradient.r) * m, gradient.g + (rim_colour.g - gradient.g) * m,
                 gradient.b + (rim_colour.b - gradient.b) * m};

      const float p = coverage(rounded_rect_distance(x, y, pic_cx, pic_cy, pw / 2.0f, ph / 2.0f, pic_radius));
      if (p > 0.0f) {
        // Icon positions map into picture pixel units with centres on whole numbers, as sample
        // expects.
        const Sample smp = sample(picture, (x - px) / pw * pic_w - 0.5f, (y - py) / ph * pic_h - 0.5f);
        // The sample is already premultiplied, so it is scaled only by the mask p, and the tile
        // colour keeps what the picture's alpha leaves.
        const float keep = 1.0f - smp.a * p;
        colour = {smp.r * p + colour.r * keep, smp.g * p + colour.g * keep, smp.b * p + colour.b * keep};
      }

      // The tile is placed over the black shadow, and dividing by alpha turns the result back into
      // straight colour.
      const float alpha = tile + shadow * (1.0f - tile);
      pixel[0] = colour_byte(tile * colour.r / alpha);
      pixel[1] = colour_byte(tile * colour.g / alpha);
      pixel[2] = colour_byte(tile * colour.b / alpha);
      pixel[3] = alpha_byte(alpha);
    }
  }
  return out;
}

}  // namespace graphics
