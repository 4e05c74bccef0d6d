/*
 * Implements the float RGB canvas the artwork is drawn on, its conversion to 8-bit RGBA, a
 * cover-scaling resampler and a separable box blur. fill samples a picture into a new canvas and
 * composites it over dark_base. box_pass runs one direction of the blur from one buffer into
 * another, so callers alternate horizontal and vertical passes.
 */
#include "steam_art/canvas.h"

#include <algorithm>
#include <cmath>

#include "graphics/compose.h"

// Single precision throughout, in the order of operations of the artwork's
// definition (built with -ffp-contract=off).

namespace steam_art {

namespace {

/// The most samples a side that `fill` averages for one canvas pixel.
constexpr std::uint32_t max_supersampling = 16;

}  // namespace

Canvas Canvas::sized(std::uint32_t width, std::uint32_t height) {
  return Canvas{std::vector<float>(std::size_t{width} * height * 3), width, height};
}

graphics::RgbaImage Canvas::to_rgba() const {
  graphics::RgbaImage out{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
  for (std::size_t i = 0, o = 0; i < pixels.size(); i += 3, o += 4) {
    for (std::size_t c = 0; c < 3; ++c)
      out.data[o + c] = static_cast<std::uint8_t>(std::clamp(std::round(pixels[i + c]), 0.0f, 255.0f));
    out.data[o + 3] = 255;
  }
  return out;
}

Canvas fill(const graphics::RgbaImage& picture, std::uint32_t width, std::uint32_t height, float bias) {
  Canvas canvas = Canvas::sized(width, height);
  const float pw = static_cast<float>(picture.width);
  const float ph = static_cast<float>(picture.height);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // f is the cover scale and g the source pixels per canvas pixel; a 1000 × 500 picture into 600 ×
  // 900 gives f = max(0.6, 1.8) = 1.8, g ≈ 0.556, and one sample a side, since n is ceil(g)
  // limited to 1..16.
  const float f = std::max(w / pw, h / ph);
  const float g = 1.0f / f;
  const std::uint32_t n = std::clamp(static_cast<std::uint32_t>(std::ceil(g)), 1u, max_supersampling);
  const float nf = static_cast<float>(n);
  const float count = static_cast<float>(n * n);
  // The scaled picture's excess width is split evenly between left and right, while `bias` of the
  // excess height lies above; in the example x0 = (1000 − 333.3) / 2 ≈ 333.3 and y0 = 0.
  const float x0 = (pw - w / f) * 0.5f;
  const float y0 = bias * (ph - h / f);

  for (std::uint32_t j = 0; j < height; ++j) {
    for (std::uint32_t k = 0; k < width; ++k) {
      graphics::Sample sum;
      for (std::uint32_t l = 0; l < n; ++l) {
        const float y = y0 + g * ((static_cast<float>(l) + 0.5f) / nf + static_cast<float>(j)) - 0.5f;
        for (std::uint32_t m = 0; m < n; ++m) {
          const float x = x0 + g * ((static_cast<float>(m) + 0.5f) / nf + static_cast<float>(k)) - 0.5f;
          const graphics::Sample s = graphics::sample(picture, x, y);
          sum.r += s.r;
          sum.g += s.g;
          sum.b += s.b;
          sum.a += s.a;
        }
      }
      // The share left uncovered by the averaged alpha shows dark_base, so a fully transparent
      // area becomes exactly dark_base.
      const float keep = 1.0f - sum.a / count;
      float* pixel = canvas.at(k, j);
      pixel[0] = sum.r / count + dark_base.r * keep;
      pixel[1] = sum.g / count + dark_base.g * keep;
      pixel[2] = sum.b / count + dark_base.b * keep;
    }
  }
  return canvas;
}

void box_pass(const std::vector<float>& src, std::vector<float>& dst, std::uint32_t width, std::uint32_t height,
              Direction direction) {
  const bool rows = direction == Direction::horizontal;
  const std::size_t lines = rows ? height : width;
  const std::ptrdiff_t length = rows ? width : height;
  // Distance in floats between neighbours along a line, and between line starts.
  const std::size_t step = rows ? 3 : std::size_t{width} * 3;
  const std::size_t line_step = rows ? std::size_t{width} * 3 : 3;

  for (std::size_t line = 0; line < lines; ++line) {
    const std::size_t start = line * line_step;
    auto at = [&](std::ptrdiff_t i, std::size_t c) {
      return start + static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, length - 1)) * step + c;
    };
    for (std::size_t c = 0; c < 3; ++c) {
      // Taps −2, −1 and 0 all clamp to index 0, hence 3 × src[0]. Each step adds the tap entering
      // at i + 3 and drops the one leaving at i − 2. Because src is read after dst has been
      // written, the two buffers must differ.
      float sum = 3.0f * src[at(0, c)] + src[at(1, c)] + src[at(2, c)];
      for (std::ptrdiff_t i = 0; i < length; ++i) {
        dst[at(i, c)] = sum / 5.0f;
        sum += src[at(i + 3, c)];
        sum -= src[at(i - 2, c)];
      }
    }
  }
}

}  // namespace steam_art
