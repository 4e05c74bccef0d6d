#include <gtest/gtest.h>

#include "graphics/compose.h"
#include "pictures.h"

namespace {

using graphics::compose;
using graphics::sample;
using pictures::pixel;
using pictures::solid;

struct Point {
  std::uint32_t x;
  std::uint32_t y;
  std::vector<int> rgba;
};

void expect_points(const graphics::RgbaImage& icon, const std::vector<Point>& points) {
  for (const auto& p : points) EXPECT_EQ(pixel(icon, p.x, p.y), p.rgba) << "at " << p.x << "," << p.y;
}

// Values worked out by hand from the icon's geometry at 1024: the tile spans
// 100..924 with corner radius 185.4, its rim is 3 wide, its gradient runs from
// (19, 26, 36) at the top edge to (6, 8, 12) at the bottom; the shadow is the
// tile moved down by 10 at opacity 0.38, fading over 28; the picture fills a
// 720 square from 152 to 872 with corners of radius 26.

TEST(Compose, BareTileWithRimGradientAndShadow) {
  const auto icon = compose(solid(1, 1, 0, 0, 0, 0), 1024);
  ASSERT_EQ(icon.width, 1024u);
  ASSERT_EQ(icon.height, 1024u);
  ASSERT_EQ(icon.data.size(), 1024u * 1024u * 4u);
  expect_points(icon, {
                          {0, 0, {0, 0, 0, 0}},           // canvas corner
                          {512, 930, {0, 0, 0, 97}},      // below the tile, inside the moved shadow
                          {512, 934, {0, 0, 0, 93}},      // half a pixel outside the shadow shape
                          {512, 990, {0, 0, 0, 0}},       // past the shadow's fade
                          {512, 101, {42, 55, 71, 255}},  // rim along the top edge
                          {512, 300, {16, 22, 30, 255}},  // gradient, t = 0.2433
                          {512, 512, {12, 17, 24, 255}},  // gradient, t = 0.5006
                          {512, 920, {6, 8, 12, 255}},    // gradient near the bottom, inside the rim
                      });
}

TEST(Compose, OpaquePictureFillsARoundedSquare) {
  const auto icon = compose(solid(1, 1, 200, 100, 50, 255), 1024);
  expect_points(icon, {
                          {512, 512, {200, 100, 50, 255}},
                          {152, 512, {200, 100, 50, 255}},  // first column of the picture
                          {151, 512, {12, 17, 24, 255}},    // tile just left of it
                          {160, 160, {200, 100, 50, 255}},  // inside the rounded corner
                          {155, 155, {42, 55, 71, 255}},    // cut off by the corner: tile rim shows
                      });
}

TEST(Compose, PictureIsSampledBilinearlyAndLaidOverTheTile) {
  // Red and blue side by side: the middle column mixes them almost evenly, and
  // a 2:1 picture leaves tile bands above and below it.
  graphics::RgbaImage two{.data = {255, 0, 0, 255, 0, 0, 255, 255}, .width = 2, .height = 1};
  const auto icon = compose(two, 1024);
  expect_points(icon, {
                          {512, 512, {127, 0, 128, 255}},
                          {200, 512, {255, 0, 0, 255}},
                          {830, 512, {0, 0, 255, 255}},
                          {512, 300, {16, 22, 30, 255}},
                      });
  // Half-transparent white over the gradient (12.49, 16.99, 23.99).
  const auto veiled = compose(solid(1, 1, 255, 255, 255, 128), 1024);
  expect_points(veiled, {{512, 512, {134, 136, 140, 255}}});
}

TEST(Compose, ScalesWithTheSize) {
  const auto icon = compose(solid(1, 1, 0, 0, 0, 0), 256);
  ASSERT_EQ(icon.width, 256u);
  expect_points(icon, {{0, 0, {0, 0, 0, 0}}, {128, 232, {0, 0, 0, 97}}, {128, 128, {12, 17, 24, 255}}});
  const auto empty = compose(solid(1, 1, 1, 2, 3, 4), 0);
  EXPECT_EQ(empty.width, 0u);
  EXPECT_EQ(empty.height, 0u);
  EXPECT_TRUE(empty.data.empty());
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ULL;
  return hash;
}

// Known answers from a second drawing written apart from this code
// (compose_reference.py beside this file): every pixel bit for bit.
TEST(Compose, EveryPixelMatchesAnIndependentDrawing) {
  // 3 × 2, half of it see-through.
  const graphics::RgbaImage picture{.data = {255, 0,   0, 255, 0, 255, 0,   128, 0,   0, 255, 0,  //
                                             255, 255, 0, 128, 0, 255, 255, 255, 255, 0, 255, 64},
                                    .width = 3,
                                    .height = 2};
  EXPECT_EQ(fnv1a(compose(picture, 1024).data), 0x7c04718a41f754abULL);
  EXPECT_EQ(fnv1a(compose(picture, 256).data), 0x56fa78f8bbc5d54eULL);
}

TEST(Sample, WeighsPremultipliedNeighboursAndRepeatsEdges) {
  // 2 × 2: opaque red, transparent green, half-transparent blue, opaque white.
  graphics::RgbaImage image{
      .data = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 51, 255, 255, 255, 255}, .width = 2, .height = 2};
  struct Case {
    float x, y, r, g, b, a;
  };
  const Case cases[] = {
      {0, 0, 255, 0, 0, 1},               // a pixel centre
      {-5, -5, 255, 0, 0, 1},             // clamped to the corner
      {0.5f, 0, 127.5f, 0, 0, 0.5f},      // transparent green adds no colour
      {0, 0.5f, 127.5f, 0, 25.5f, 0.6f},  // red and 0.2-alpha blue
      {9, 9, 255, 255, 255, 1},           // clamped to the far corner
  };
  for (const auto& c : cases) {
    auto s = sample(image, c.x, c.y);
    EXPECT_NEAR(s.r, c.r, 1e-3) << c.x << "," << c.y;
    EXPECT_NEAR(s.g, c.g, 1e-3) << c.x << "," << c.y;
    EXPECT_NEAR(s.b, c.b, 1e-3) << c.x << "," << c.y;
    EXPECT_NEAR(s.a, c.a, 1e-6) << c.x << "," << c.y;
  }
}

}  // namespace
