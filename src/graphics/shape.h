#pragma once

#include <algorithm>
#include <cmath>

// The anti-aliased rounded rectangles the icon and the Steam artwork are drawn
// with. Single precision, in the order of operations of their definition.

namespace graphics {

/// Signed distance in pixels from (x, y) to a rounded rectangle centred at
/// (cx, cy): negative inside, 0 on the edge.
inline float rounded_rect_distance(float x, float y, float cx, float cy, float half_w, float half_h, float radius) {
  const float qx = std::abs(x - cx) - (half_w - radius);
  const float qy = std::abs(y - cy) - (half_h - radius);
  const float ox = std::max(qx, 0.0f);
  const float oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

/// A shape's coverage of a pixel: a one-pixel ramp centred on the edge.
inline float coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

}  // namespace graphics
