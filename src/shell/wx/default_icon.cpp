// The window's default icon, drawn rather than stored: a dark navy rounded tile,
// shading downwards, with a light-blue lightning bolt across its middle.

#include <algorithm>
#include <array>
#include <cmath>

#include "shell/wx/context.h"

namespace shell::wx {
namespace {

constexpr int size = 32;
constexpr int samples = 4;  // per axis, for smooth edges

struct Point {
  double x;
  double y;
};

constexpr std::array<Point, 7> bolt = {{{19.5, 4.0}, {9.0, 18.0}, {15.0, 18.0}, {12.5, 28.0}, {23.0, 13.5}, {17.0, 13.5}, {21.5, 4.0}}};

bool inside_bolt(double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = bolt.size() - 1; i < bolt.size(); j = i++) {
    const Point& a = bolt[i];
    const Point& b = bolt[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// The tile spans [1, 31] on both axes with corners of radius 7.
bool inside_tile(double x, double y) {
  constexpr double lo = 1.0, hi = 31.0, r = 7.0;
  if (x < lo || x > hi || y < lo || y > hi) return false;
  const double cx = std::clamp(x, lo + r, hi - r);
  const double cy = std::clamp(y, lo + r, hi - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

std::uint8_t mix(double from, double to, double t) { return static_cast<std::uint8_t>(std::lround(from + (to - from) * t)); }

}  // namespace

IconPixels default_icon() {
  IconPixels pixels{};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int tile = 0, lit = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const double px = x + (sx + 0.5) / samples;
          const double py = y + (sy + 0.5) / samples;
          if (!inside_tile(px, py)) continue;
          ++tile;
          if (inside_bolt(px, py)) ++lit;
        }
      }
      const double shade = y / double(size - 1);
      const double glow = tile ? double(lit) / tile : 0.0;
      std::uint8_t* p = &pixels[(y * size + x) * 4];
      p[0] = mix(mix(20, 35, shade), 130, glow);
      p[1] = mix(mix(28, 49, shade), 200, glow);
      p[2] = mix(mix(56, 99, shade), 255, glow);
      p[3] = static_cast<std::uint8_t>(std::lround(255.0 * tile / (samples * samples)));
    }
  }
  return pixels;
}

}  // namespace shell::wx
