/*
 * Tests the game-art drawing at two levels. At the top level, steam_art::steam_art takes settings
 * that name a game copy and an install, and gives back PNGs, or nothing. At the middle level,
 * steam_art::draw takes decoded icon and background images and gives the portrait, landscape and
 * hero pictures in that order. At the bottom level are the canvas helpers box_pass and fill. The
 * ArtTest fixture lays out a copy folder inside the sandbox and points the settings' game_paths at
 * it. The tests check single pixels against known colours, the frame sizes, and FNV-1a hashes of
 * whole pictures.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/settings.h"
#include "fixtures.h"
#include "graphics/compose.h"
#include "graphics/png.h"
#include "steam_art/canvas.h"
#include "steam_art/draw.h"
#include "steam_art/steam_art.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using graphics::RgbaImage;

// Builds an image filled with one RGBA colour, four bytes per pixel in row order.
RgbaImage solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                std::uint8_t a = 255) {
  // Widening to size_t before multiplying keeps width × height × 4 from wrapping in 32 bits.
  RgbaImage image{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
  for (std::size_t i = 0; i < image.data.size(); i += 4) {
    image.data[i] = r;
    image.data[i + 1] = g;
    image.data[i + 2] = b;
    image.data[i + 3] = a;
  }
  return image;
}

// Answers the four channels at (x, y) as ints so test failures print numbers rather than chars;
// the offset is (y × width + x) × 4.
std::vector<int> pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &image.data[(std::size_t{y} * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

const std::vector<int> logo_red{240, 40, 40, 255};
const std::vector<int> dark_base{6, 8, 12, 255};
const std::vector<int> accent{54, 214, 255, 255};

class ArtTest : public testkit::SandboxTest {
 protected:
  fs::path copy() const { return sandbox.root() / "copy"; }

  /// The user's copy with the given pictures (empty bytes: no such file).
  core::Settings copy_with(const std::string& icon, const std::string& background) {
    // Files from an earlier call stay in the folder, which is why tests call fs::remove_all
    // between calls.
    fs::create_directories(copy());
    testkit::write_text(copy() / "PARAM.SFO", "PSF");
    if (!icon.empty()) testkit::write_text(copy() / "ICON0.PNG", icon);
    if (!background.empty()) testkit::write_text(copy() / "PIC1.PNG", background);
    core::Settings settings = core::Settings::defaults();
    // The install folder is never created, so only the copy's ICON0.PNG and PIC1.PNG are on offer.
    settings.install_dir = (sandbox.root() / "no-install").string();
    settings.game_paths = {copy().string()};
    return settings;
  }

  // Dereferences the result unchecked: the images given here are assumed to encode.
  static std::string png(const RgbaImage& image) { return *graphics::encode_png(image); }

  static std::vector<RgbaImage> decoded(const steam_art::Pngs& pngs) {
    std::vector<RgbaImage> out;
    for (const auto& bytes : pngs) {
      auto image = graphics::decode_png(bytes);
      EXPECT_TRUE(image);
      // A failed decode still adds an empty image, so the indexes keep matching the PNG order; the
      // failure itself is reported by EXPECT_TRUE.
      out.push_back(image.value_or(RgbaImage{}));
    }
    return out;
  }
};

TEST_F(ArtTest, FourPicturesWithTheComposedIcon) {
  const RgbaImage icon = solid(320, 176, 240, 40, 40);
  auto pngs = steam_art::steam_art(copy_with(png(icon), png(solid(64, 48, 200, 100, 50))));
  ASSERT_TRUE(pngs);
  const auto images = decoded(*pngs);
  // Expected (width, height) of each output in order: portrait, landscape, hero, then the square
  // icon.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{600, 900}, {920, 430}, {1920, 620}, {256, 256}};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(std::make_pair(images[i].width, images[i].height), sizes[i]) << i;
  // The fourth picture must equal, byte for byte, graphics::compose of the same icon at 256.
  EXPECT_EQ(images[3].data, graphics::compose(icon, 256).data);
}

// Over a backdrop of one colour every pixel away from the logo is that colour
// darkened by its row; the card shows the logo, the underline the accent.
TEST_F(ArtTest, ProbePixelsOverAOneColourBackdrop) {
  const auto images = steam_art::draw(solid(320, 176, 240, 40, 40), solid(64, 48, 200, 100, 50));
  const RgbaImage& portrait = images[0];
  EXPECT_EQ(pixel(portrait, 0, 0), (std::vector<int>{99, 52, 30, 255}));  // darkened by 0.52
  EXPECT_EQ(pixel(portrait, 599, 0), (std::vector<int>{99, 52, 30, 255}));
  EXPECT_EQ(pixel(portrait, 299, 413), logo_red);  // the card's middle
  EXPECT_EQ(pixel(portrait, 300, 414), logo_red);
  EXPECT_EQ(pixel(portrait, 299, 586), accent);                                // the underline
  EXPECT_EQ(pixel(portrait, 299, 283), logo_red);                              // 8 px inside the card's top edge
  EXPECT_NE(pixel(portrait, 299, 270), logo_red);                              // 5 px above it
  EXPECT_EQ(pixel(portrait, 299, 100), (std::vector<int>{108, 61, 40, 255}));  // in the glow
  EXPECT_EQ(pixel(portrait, 150, 575), (std::vector<int>{76, 49, 37, 255}));   // in the shadow's fade
  EXPECT_EQ(pixel(portrait, 300, 560), (std::vector<int>{44, 32, 27, 255}));   // under the card
  EXPECT_EQ(pixel(portrait, 299, 592), (std::vector<int>{97, 84, 75, 255}));   // in the underline's halo

  const RgbaImage& landscape = images[1];
  EXPECT_EQ(pixel(landscape, 0, 0), (std::vector<int>{99, 52, 30, 255}));
  EXPECT_EQ(pixel(landscape, 459, 201), logo_red);
  EXPECT_EQ(pixel(landscape, 460, 20), (std::vector<int>{104, 73, 59, 255}));
  EXPECT_EQ(pixel(landscape, 300, 360), (std::vector<int>{51, 40, 35, 255}));
  // 484.7 wide: 6 pixels inside and outside its left edge at 217.6.
  EXPECT_EQ(pixel(landscape, 223, 202), logo_red);
  EXPECT_NE(pixel(landscape, 211, 202), logo_red);

  const RgbaImage& hero = images[2];  // the background, darkened from 0.08 to nearly 0.40
  EXPECT_EQ(pixel(hero, 0, 0), (std::vector<int>{184, 93, 47, 255}));
  EXPECT_EQ(pixel(hero, 1919, 278), (std::vector<int>{184, 93, 47, 255}));
  EXPECT_EQ(pixel(hero, 960, 619), (std::vector<int>{122, 63, 35, 255}));
}

// The 64-bit FNV-1a hash: each byte is XORed in, then the hash is multiplied by the prime,
// wrapping modulo 2^64.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3;
  return hash;
}

/// A picture whose every pixel differs: colour ramps, alpha from 0 to 255 across.
RgbaImage pattern(std::uint32_t width, std::uint32_t height) {
  // Starting from solid black gives the buffer its size; every channel is overwritten below.
  RgbaImage image = solid(width, height, 0, 0, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.data[(std::size_t{y} * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7 + y * 3);
      p[1] = static_cast<std::uint8_t>(x * 2 + y * 11);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      // Alpha runs from 0 at x = 0 to 255 at the last column; width must be at least 2, or this
      // divides by zero.
      p[3] = static_cast<std::uint8_t>(x * 255 / (width - 1));
    }
  }
  return image;
}

// Known answers: every pixel of the four pictures, for a non-square
// half-transparent icon and a large background (supersampled 16 × 16).
TEST_F(ArtTest, KnownAnswers) {
  // The 2000 × 2000 background is far larger than any output, so the drawing has to scale it down.
  const auto with = steam_art::draw(pattern(40, 22), pattern(2000, 2000));
  const auto without = steam_art::draw(pattern(40, 22), std::nullopt);
  const std::uint64_t expected[] = {0x94c219efd2c042a3, 0x4f3b9f0361034056, 0x8b787d5e0d70fd3f,
                                    0x157997caa6f807e7, 0x78aaebf2c130ccba, 0x3d85d553f63a4fd5};
  const std::uint64_t got[] = {fnv1a(with[0].data),    fnv1a(with[1].data),    fnv1a(with[2].data),
                               fnv1a(without[0].data), fnv1a(without[1].data), fnv1a(without[2].data)};
  // On a mismatch the message gives the index and the hash actually got, in hex.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(got[i], expected[i]) << i << std::hex << " 0x" << got[i];
}

TEST_F(ArtTest, TheHeroCropsAThirdOfTheExcessHeightAbove) {
  // 192 × 108 with red = row: scaled by 10, 4.6 of the 46 rows too many are cut above.
  RgbaImage background = solid(192, 108, 0, 0, 0);
  for (std::uint32_t y = 0; y < 108; ++y) {
    for (std::uint32_t x = 0; x < 192; ++x) background.data[(std::size_t{y} * 192 + x) * 4] = y;
  }
  // The 4 × 4 icon is small enough to stay away from the probed corner and bottom pixels.
  const RgbaImage hero = steam_art::draw(solid(4, 4, 240, 40, 40), background)[2];
  EXPECT_EQ(pixel(hero, 0, 0), (std::vector<int>{14, 1, 1, 255}));      // 14.73, darkened by 0.08
  EXPECT_EQ(pixel(hero, 700, 619), (std::vector<int>{48, 3, 5, 255}));  // 76.63, darkened by 0.40
}

TEST_F(ArtTest, WithoutABackgroundTheIconIsTheBackdrop) {
  // With no background, the backdrop comes from the icon itself; its corner (118, 23, 25) differs
  // from the background-based corner in ProbePixels.
  const auto images = steam_art::draw(solid(320, 176, 240, 40, 40), std::nullopt);
  EXPECT_EQ(pixel(images[0], 0, 0), (std::vector<int>{118, 23, 25, 255}));
  const RgbaImage& hero = images[2];
  // The logo is 372 high, centred at 291.4: its card spans rows 105.4 to 477.4.
  EXPECT_EQ(pixel(hero, 960, 291), logo_red);
  EXPECT_EQ(pixel(hero, 960, 111), logo_red);
  EXPECT_NE(pixel(hero, 960, 99), logo_red);
  EXPECT_EQ(pixel(hero, 960, 471), logo_red);
  EXPECT_NE(pixel(hero, 960, 483), logo_red);
  // And 676.4 wide: from column 621.8 to 1298.2.
  EXPECT_EQ(pixel(hero, 628, 291), logo_red);
  EXPECT_NE(pixel(hero, 615, 291), logo_red);
}

TEST_F(ArtTest, AWideIconIsLimitedTo552InTheLandscape) {
  // A 10:1 icon is limited by width: it reaches the 552 cap, which sets its size.
  const auto images = steam_art::draw(solid(1000, 100, 240, 40, 40), std::nullopt);
  // 552 wide, centred at 460: from column 184 to 736.
  EXPECT_EQ(pixel(images[1], 190, 202), logo_red);
  EXPECT_NE(pixel(images[1], 177, 202), logo_red);
  EXPECT_EQ(pixel(images[1], 729, 202), logo_red);
  EXPECT_NE(pixel(images[1], 742, 202), logo_red);
}

TEST_F(ArtTest, TransparentIconShowsTheDarkBaseOnTheCard) {
  // Alpha 0 everywhere: nothing of the icon is painted, so the card keeps the dark base.
  const auto images = steam_art::draw(solid(320, 176, 240, 40, 40, 0), solid(8, 8, 200, 100, 50));
  EXPECT_EQ(pixel(images[0], 299, 413), dark_base);
  EXPECT_EQ(pixel(images[1], 459, 201), dark_base);
}

TEST_F(ArtTest, UnusablePicturesGiveNoArtOrNoBackground) {
  const std::string icon = png(solid(320, 176, 240, 40, 40));
  // An icon that is not a PNG, or a missing icon, gives no art at all.
  EXPECT_FALSE(steam_art::steam_art(copy_with("not a png", png(solid(8, 8, 1, 2, 3)))));
  // Clears the bad ICON0.PNG so the next call really has no icon file.
  fs::remove_all(copy());
  EXPECT_FALSE(steam_art::steam_art(copy_with("", png(solid(8, 8, 1, 2, 3)))));
  fs::remove_all(copy());

  // The reference: the same icon with no PIC1.PNG.
  auto without = steam_art::steam_art(copy_with(icon, ""));
  ASSERT_TRUE(without);
  auto bad_background = steam_art::steam_art(copy_with(icon, "not a png"));
  ASSERT_TRUE(bad_background);
  // A background that is not a PNG is dropped, and the result is identical to having none.
  EXPECT_EQ(*bad_background, *without);
  // mkfifo fails when the path already exists, so the file written just before is removed first.
  fs::remove(copy() / "PIC1.PNG");
  // Opening a named pipe for reading can wait for a writer; the call below must still return the
  // no-background art.
  ASSERT_EQ(::mkfifo((copy() / "PIC1.PNG").c_str(), 0600), 0);
  auto fifo_background = steam_art::steam_art(copy_with(icon, ""));
  ASSERT_TRUE(fifo_background);
  EXPECT_EQ(*fifo_background, *without);
}

TEST_F(ArtTest, TheBuiltInstallsPicturesComeFirst) {
  // The copy holds 4 × 4 pictures in (1, 2, 3), so any logo_red or hero colour seen here must come
  // from the install.
  core::Settings settings = copy_with(png(solid(4, 4, 1, 2, 3)), png(solid(4, 4, 1, 2, 3)));
  const auto install = testkit::make_install(sandbox.root() / "install");
  testkit::write_text(install.icon, png(solid(320, 176, 240, 40, 40)));
  testkit::write_text(install.background, png(solid(64, 48, 200, 100, 50)));
  settings.install_dir = install.dir.string();
  auto pngs = steam_art::steam_art(settings);
  ASSERT_TRUE(pngs);
  const auto images = decoded(*pngs);
  EXPECT_EQ(pixel(images[0], 299, 413), logo_red);
  // Same hero corner as ProbePixels with the same 64 × 48 background, so it is the install's
  // PIC1.PNG that was used.
  EXPECT_EQ(pixel(images[2], 0, 0), (std::vector<int>{184, 93, 47, 255}));

  // An install without a background file: the copy's PIC1.PNG is the backdrop.
  fs::remove(install.background);
  pngs = steam_art::steam_art(settings);
  ASSERT_TRUE(pngs);
  // With the install's background gone, the hero falls back to the copy's (1, 2, 3) picture.
  EXPECT_EQ(pixel(decoded(*pngs)[2], 0, 0), (std::vector<int>{1, 2, 4, 255}));
}

TEST(ArtCanvas, BoxPassRepeatsTheEdges) {
  // One row of five pixels, all channels alike: 0, 10, 20, 30, 40.
  std::vector<float> src;
  // Three floats per pixel, with the same value in each channel.
  for (float v : {0.0f, 10.0f, 20.0f, 30.0f, 40.0f}) src.insert(src.end(), {v, v, v});
  std::vector<float> dst(src.size());
  steam_art::box_pass(src, dst, 5, 1, steam_art::Direction::horizontal);
  // These values fit a five-wide mean with the edge pixel repeated: at 0, (0+0+0+10+20)/5 = 6; at
  // 1, (0+0+10+20+30)/5 = 12.
  const float expected[] = {6.0f, 12.0f, 20.0f, 28.0f, 34.0f};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(dst[i * 3 + 1], expected[i]) << i;

  // The same as one column; a single row filtered down its columns is unchanged.
  std::vector<float> column(src.size());
  steam_art::box_pass(src, column, 1, 5, steam_art::Direction::vertical);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(column[i * 3], expected[i]) << i;
  // Vertically, a one-row image sees only its own pixel repeated, so every mean is that pixel.
  steam_art::box_pass(src, dst, 5, 1, steam_art::Direction::vertical);
  EXPECT_EQ(dst, src);
}

TEST(ArtCanvas, FillCoversAndCropsByTheBias) {
  // 1920 × 1080 with red = row % 256: the hero takes one sample a pixel, 151.8 rows from the top.
  RgbaImage background = solid(1920, 1080, 0, 0, 0);
  for (std::uint32_t y = 0; y < 1080; ++y) {
    for (std::uint32_t x = 0; x < 1920; ++x) background.data[(std::size_t{y} * 1920 + x) * 4] = y % 256;
  }
  // The cover scale is 1, so 1080 − 620 = 460 rows are surplus; the bias 0.33 puts 460 × 0.33 =
  // 151.8 of them above.
  const steam_art::Canvas hero = steam_art::fill(background, 1920, 620, 0.33f);
  EXPECT_NEAR(hero.pixels[0], 151.8f, 0.001f);
  // Row 50 samples source row 201.8; its red is still below 256, so no wrap.
  EXPECT_NEAR(hero.pixels[(std::size_t{50} * 1920 + 7) * 3], 201.8f, 0.001f);

  // A transparent picture leaves the dark base.
  const steam_art::Canvas clear = steam_art::fill(solid(3, 3, 255, 255, 255, 0), 8, 8, 0.5f);
  EXPECT_FLOAT_EQ(clear.pixels[0], 6.0f);
  EXPECT_FLOAT_EQ(clear.pixels[1], 8.0f);
  EXPECT_FLOAT_EQ(clear.pixels[2], 12.0f);
}

}  // namespace
