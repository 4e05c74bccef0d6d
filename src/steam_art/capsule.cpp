/*
 * Draws one library capsule pixel by pixel in floating point. A blurred, shrunken copy of the
 * backdrop is sampled back up, darkened by row_darkness and lit by glow. A drop shadow, a glowing
 * underline and the logo card with its rim are then layered on in that order, each placed by a
 * rounded-rectangle distance. Every decoration size scales with the logo width through s.
 */
#include "steam_art/capsule.h"

#include <algorithm>
#include <cmath>

#include "graphics/compose.h"
#include "graphics/shape.h"
#include "steam_art/canvas.h"

// Single precision throughout, in the order of operations of the artwork's
// definition (built with -ffp-contract=off).

namespace steam_art {
namespace {

constexpr int blur_rounds = 3;

float smoothstep(float a) { return a * a * (3.0f - 2.0f * a); }

/// The backdrop cover-cropped at an eighth of the size and blurred.
graphics::RgbaImage blurred_backdrop(const graphics::RgbaImage& backdrop, std::uint32_t width, std::uint32_t height) {
  // Blurring at an eighth of the size makes three rounds of 5-tap passes spread eight times wider
  // once scaled back up, at a fraction of the cost; scratch holds each horizontal result.
  Canvas small = fill(backdrop, width / 8, height / 8, 0.5f);
  std::vector<float> scratch(small.pixels.size());
  for (int round = 0; round < blur_rounds; ++round) {
    box_pass(small.pixels, scratch, small.width, small.height, Direction::horizontal);
    box_pass(scratch, small.pixels, small.width, small.height, Direction::vertical);
  }
  return small.to_rgba();
}

/// Darker at the top and toward the bottom, by the pixel row's centre height.
float row_darkness(float y, float height) {
  // With t = y / height, the darkness is 0.52 at the top, falls to 0.42 a quarter of the way down,
  // stays flat to halfway, then rises to 0.80 at the bottom.
  const float t = y / height;
  return std::min(0.42f + 0.38f * smoothstep(std::clamp(2.0f * t - 1.0f, 0.0f, 1.0f)) +
                      0.1f * (1.0f - smoothstep(std::min(4.0f * t, 1.0f))),
                  0.94f);
}

/// A cyan light around the logo's centre, screen-blended.
void glow(float* pixel, float x, float y, float cx, float cy, float radius) {
  const float dx = (x - cx) / radius;
  const float dy = (y - cy) / radius;
  // q falls linearly from 1 at the centre to 0 at `radius`. At the centre the light is 0.36 × (54,
  // 214, 255), the accent colour, and the screen blend only brightens.
  const float q = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
  const float q2 = q * q;
  const float strength = 0.36f * q2;
  const float light[3] = {strength * (11.0f + 43.0f * q2), strength * (134.0f + 80.0f * q2),
                          strength * (196.0f + 59.0f * q2)};
  for (int c = 0; c < 3; ++c) pixel[c] = 255.0f - (255.0f - pixel[c]) * (1.0f - light[c] / 255.0f);
}

}  // namespace

graphics::RgbaImage capsule(const graphics::RgbaImage& logo, const graphics::RgbaImage& backdrop, std::uint32_t width,
                            std::uint32_t height, float logo_width, float logo_y) {
  const graphics::RgbaImage small = blurred_backdrop(backdrop, width, height);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float small_w = static_cast<float>(small.width);
  const float small_h = static_cast<float>(small.height);

  const float radius = 0.55f * std::max(w, h);
  const float cx = w / 2.0f;
  const float pw = static_cast<float>(logo.width);
  const float ph = static_cast<float>(logo.height);
  // s scales each decoration to a logo 500 units wide; the portrait capsule's logo of about 504
  // gives s ≈ 1.008.
  const float s = logo_width / 500.0f;
  const float logo_height = logo_width * ph / pw;
  const float half_w = logo_width / 2.0f;
  const float half_h = logo_height / 2.0f;
  const float card_radius = 12.0f * s;
  const float shadow_y = logo_y + 12.0f * s;
  const float shadow_fade = 34.0f * s;
  const float line_y = logo_y + logo_height / 2.0f + 34.0f * s;
  const float line_half_w = 60.0f * s;
  const float line_half_h = 1.6f * s;
  const float line_radius = 1.6f * s;
  const float halo = 8.0f * s;
  const float rim = 2.0f * s;
  const float logo_left = cx - logo_width / 2.0f;
  const float logo_top = logo_y - logo_height / 2.0f;

  Canvas canvas = Canvas::sized(width, height);
  for (std::uint32_t row = 0; row < height; ++row) {
    const float y = static_cast<float>(row) + 0.5f;
    const float darkness = row_darkness(y, h);
    for (std::uint32_t col = 0; col < width; ++col) {
      const float x = static_cast<float>(col) + 0.5f;
      float* pixel = canvas.at(col, row);

      // Pixel centres are mapped into the small image's pixel coordinates, hence the −0.5.
      const graphics::Sample back = graphics::sample(small, x * small_w / w - 0.5f, y * small_h / h - 0.5f);
      pixel[0] = back.r;
      pixel[1] = back.g;
      pixel[2] = back.b;
      mix_toward(pixel, dark_base, darkness);
      glow(pixel, x, y, cx, logo_y, radius);

      const float ds = graphics::rounded_rect_distance(x, y, cx, shadow_y, half_w, half_h, card_radius);
      float shadow = 0.6f;
      // Inside the shadow's rectangle, shifted 12 s down, the pixel loses 60 percent; outside it,
      // the loss fades quadratically to none at shadow_fade beyond the edge.
      if (ds > 0.0f) {
        const float fade = 1.0f - std::min(ds / shadow_fade, 1.0f);
        shadow = 0.6f * (fade * fade);
      }
      for (int c = 0; c < 3; ++c) pixel[c] = pixel[c] * (1.0f - shadow);

      const float du = graphics::rounded_rect_distance(x, y, cx, line_y, line_half_w, line_half_h, line_radius);
      const float halo_fade = 1.0f - std::min(std::max(du, 0.0f) / halo, 1.0f);
      mix_toward(pixel, accent, std::min(graphics::coverage(du) + 0.35f * (halo_fade * halo_fade), 1.0f));

      const float dc = graphics::rounded_rect_distance(x, y, cx, logo_y, half_w, half_h, card_radius);
      const float card = graphics::coverage(dc);
      // Pixels the card does not cover keep only the background, shadow and underline.
      if (card <= 0.0f) continue;
      const graphics::Sample p =
          graphics::sample(logo, (x - logo_left) / logo_width * pw - 0.5f, (y - logo_top) / logo_height * ph - 0.5f);
      const float keep = 1.0f - p.a;
      float k[3] = {p.r + dark_base.r * keep, p.g + dark_base.g * keep, p.b + dark_base.b * keep};
      // inner is the coverage of the card shrunk by `rim`. On the rim band card is near 1 and
      // inner near 0, so the colour takes 70 percent accent. Deep inside, both are 1 and the logo
      // stays unmixed.
      const float inner = std::clamp(0.5f - (dc + rim), 0.0f, 1.0f);
      mix_toward(k, accent, std::clamp((card - inner) / std::max(card, 0.000001f), 0.0f, 1.0f) * 0.7f);
      // The finished card colour is laid over the pixel by the card's coverage, which smooths its
      // edge.
      for (int c = 0; c < 3; ++c) pixel[c] = pixel[c] + (k[c] - pixel[c]) * card;
    }
  }
  return canvas.to_rgba();
}

}  // namespace steam_art
