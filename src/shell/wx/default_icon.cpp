// The window's default icon, drawn rather than stored: a dark navy rounded tile,
// shading downwards, with a light-blue lightning bolt across its middle.

#include <algorithm>
#include <array>
#include <cmath>

#include "shell/wx/context.h"

namespace shell::wx {
namespace {

constexpr int size = 32;
constexpr int samples = 4;  // per axis, for the bolt's smooth edges

struct Point {
  double x;
  double y;
};

constexpr std::array<Point, 7> bolt = {
    {{19.5, 4.0}, {9.0, 18.0}, {15.0, 18.0}, {12.5, 28.0}, {23.0, 13.5}, {17.0, 13.5}, {21.5, 4.0}}};

bool inside_bolt(double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = bolt.size() - 1; i < bolt.size(); j = i++) {
    const Point& a = bolt[i];
    const Point& b = bolt[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

/// The share of the pixel at (x, y) that the bolt covers.
double bolt_cover(int x, int y) {
  int lit = 0;
  for (int sy = 0; sy < samples; ++sy) {
    for (int sx = 0; sx < samples; ++sx) lit += inside_bolt(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples);
  }
  return double(lit) / (samples * samples);
}

// The tile: 28 × 30 pixels in the middle of the canvas, corners of radius 8.5,
// its edge faded over 2.5 pixels. That leaves 132 pixels fully transparent and
// 672 fully opaque.
constexpr double half_width = 14.0, half_height = 15.0, corner = 8.5, edge_fade = 2.5;

/// How much of the tile shows at the centre of the pixel (x, y), from 0 to 1.
double tile_cover(int x, int y) {
  const double qx = std::abs(x + 0.5 - size / 2.0) - (half_width - corner);
  const double qy = std::abs(y + 0.5 - size / 2.0) - (half_height - corner);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - corner;
  return std::clamp(0.5 - outside / edge_fade, 0.0, 1.0);
}

std::uint8_t mix(double from, double to, double t) {
  return static_cast<std::uint8_t>(std::lround(from + (to - from) * t));
}

}  // namespace

IconPixels default_icon() {
  IconPixels pixels{};
  for (int y = 0; y < size; ++y) {
    const double shade = y / double(size - 1);
    for (int x = 0; x < size; ++x) {
      const double glow = bolt_cover(x, y);
      std::uint8_t* p = &pixels[(y * size + x) * 4];
      p[0] = mix(mix(20, 35, shade), 130, glow);
      p[1] = mix(mix(28, 49, shade), 200, glow);
      p[2] = mix(mix(56, 99, shade), 255, glow);
      p[3] = static_cast<std::uint8_t>(std::lround(255.0 * tile_cover(x, y)));
    }
  }
  return pixels;
}

}  // namespace shell::wx
