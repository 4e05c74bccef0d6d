#pragma once

#include <cstdint>

#include "graphics/png.h"

namespace graphics {

/// A bilinear sample: premultiplied colour on the 0..255 scale, alpha on 0..1.
struct Sample {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;
};

/// Reads the picture at (x, y) in pixel units (pixel centres on whole numbers),
/// repeating the outermost pixels past the edges. The picture must not be empty.
Sample sample(const RgbaImage& image, float x, float y);

/// The launcher's icon at size × size: a dark rounded tile with a rim and a
/// drop shadow, the picture fitted into its middle with rounded corners. The
/// picture needs both sides at least 1; size 0 gives an empty picture.
RgbaImage compose(const RgbaImage& picture, std::uint32_t size);

}  // namespace graphics
