/*
 * Tests app_icon's PNG decoder and encoder. Pictures of every stored colour type, depth and
 * interlacing, written by pictures::write, must decode to eight-bit RGBA, and sides must be
 * between 1 and 8192. A header claiming a huge size must be refused before memory is allocated for
 * it, which a replaced global operator new measures, and broken input must fail with the library's
 * text. Encoded output must be eight-bit RGBA, read back unchanged and pass the external pngcheck
 * tool.
 */
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>

#include <gtest/gtest.h>

#include "app_icon/png.h"
#include "pictures.h"
#include "testkit.h"

// Records the largest allocation made through operator new while armed, so a
// test can show that a crafted header is refused before any pixel memory exists.
namespace {
std::atomic<bool> tracking{false};
std::atomic<std::size_t> largest{0};
}  // namespace

// Replaces allocation for the whole test binary. While tracking is armed, the compare-exchange
// loop raises largest to size: a failed exchange reloads seen, and the loop ends once largest is
// at least size. malloc is asked for at least one byte because operator new must return a distinct
// non-null pointer even for size 0.
void* operator new(std::size_t size) {
  if (tracking.load(std::memory_order_relaxed)) {
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both deletes free with std::free to match the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using app_icon::decode_png;
using app_icon::encode_png;
using app_icon::RgbaImage;
using pictures::Stored;

std::vector<std::vector<int>> all_pixels(const RgbaImage& image) {
  std::vector<std::vector<int>> out;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) out.push_back(pictures::pixel(image, x, y));
  return out;
}

// Builds one PNG chunk: the data's length as four big-endian bytes, then the type, the data, and
// the zlib CRC-32 of type and data.
std::string chunk(std::string_view type, std::string_view data) {
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::string body = std::string(type) + std::string(data);
  auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

/// A PNG whose header claims the given sides; its image data is a few bytes.
std::string claimed_size_png(std::uint32_t width, std::uint32_t height) {
  std::string ihdr{static_cast<char>(width >> 24),  static_cast<char>(width >> 16),  static_cast<char>(width >> 8),
                   static_cast<char>(width),        static_cast<char>(height >> 24), static_cast<char>(height >> 16),
                   static_cast<char>(height >> 8),  static_cast<char>(height),       8,
                   6,                               0,                               0,
                   0};
  // The image data is 64 compressed zero bytes, far less than the claimed size needs, so only the
  // header could lead the decoder into a large allocation.
  std::string raw(64, '\0');
  uLongf size = compressBound(raw.size());
  std::string idat(size, '\0');
  compress(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  // compressBound gives the worst case, so the buffer is cut back to what compress wrote.
  idat.resize(size);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

/// A 1-bit grey picture of any size (tiny on disk), for the size checks.
std::string grey_bits_png(std::uint32_t width, std::uint32_t height) {
  Stored s{.colour_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 1, .width = width, .height = height};
  // Each 1-bit row takes (width + 7) / 8 bytes, so an 8192-wide row is 1024 bytes and the largest
  // test files stay small.
  s.rows.assign(height, std::vector<std::uint8_t>((width + 7) / 8, 0));
  return pictures::write(s);
}

TEST(DecodePng, EveryStoredFormBecomesRgba) {
  struct Case {
    const char* name;
    Stored stored;
    std::vector<std::vector<int>> want;
  };
  // Every pixel of this 5 × 5 picture is distinct, so a pixel that deinterlacing puts in the wrong
  // place shows up in the comparison.
  Stored interlaced{.colour_type = PNG_COLOR_TYPE_RGB, .interlaced = true, .width = 5, .height = 5};
  std::vector<std::vector<int>> interlaced_want;
  for (std::uint8_t y = 0; y < 5; ++y) {
    std::vector<std::uint8_t> row;
    for (std::uint8_t x = 0; x < 5; ++x) {
      row.insert(row.end(), {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 40),
                             static_cast<std::uint8_t>(x + 10 * y)});
      interlaced_want.push_back({x * 40, y * 40, x + 10 * y, 255});
    }
    interlaced.rows.push_back(row);
  }

  // In the palette case, the 2-bit indices packed in 0b00011000 are 0, 1 and 2. palette_alpha
  // gives the first two alpha 0 and 128, and the third, which has no entry, gets 255. In the 1-bit
  // grey case, bits 0 and 1 widen to 0 and 255.
  const std::vector<Case> cases = {
      {"palette with transparency",
       {.colour_type = PNG_COLOR_TYPE_PALETTE,
        .bit_depth = 2,
        .width = 3,
        .rows = {{0b00011000}},
        .palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
        .palette_alpha = {0, 128}},
       {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}}},
      {"1-bit grey", {.colour_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 1, .width = 2, .rows = {{0b01000000}}},
       {{0, 0, 0, 255}, {255, 255, 255, 255}}},
      {"8-bit grey with a transparent level",
       {.colour_type = PNG_COLOR_TYPE_GRAY, .width = 2, .rows = {{5, 6}}, .grey_or_rgb_transparent = true,
        .transparent_grey = 5},
       {{5, 5, 5, 0}, {6, 6, 6, 255}}},
      {"grey with alpha", {.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA, .rows = {{77, 200}}}, {{77, 77, 77, 200}}},
      {"RGB with a transparent colour",
       {.colour_type = PNG_COLOR_TYPE_RGB, .width = 2, .rows = {{10, 20, 30, 1, 2, 3}},
        .grey_or_rgb_transparent = true, .transparent_r = 10, .transparent_g = 20, .transparent_b = 30},
       {{10, 20, 30, 0}, {1, 2, 3, 255}}},
      {"8-bit RGBA", {.colour_type = PNG_COLOR_TYPE_RGBA, .rows = {{9, 8, 7, 6}}}, {{9, 8, 7, 6}}},
      {"16-bit RGBA keeps the high bytes",
       {.colour_type = PNG_COLOR_TYPE_RGBA, .bit_depth = 16, .rows = {{0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF, 0x80, 0x01}}},
       {{0x12, 0xAB, 0x00, 0x80}}},
      {"16-bit grey", {.colour_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 16, .rows = {{0xFE, 0x01}}},
       {{0xFE, 0xFE, 0xFE, 255}}},
      {"interlaced RGB", interlaced, interlaced_want},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = decode_png(pictures::write(c.stored));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, c.stored.width);
    EXPECT_EQ(image->height, c.stored.height);
    EXPECT_EQ(image->data.size(), std::size_t{image->width} * image->height * 4);
    EXPECT_EQ(all_pixels(*image), c.want);
  }
}

TEST(DecodePng, SidesMustBeBetweenOneAnd8192) {
  // 8192 is accepted on either side; 8193 is refused with the text "WxH: not an icon size".
  for (auto [w, h] : {std::pair{8192u, 1u}, std::pair{1u, 8192u}}) {
    auto image = decode_png(grey_bits_png(w, h));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->data.size(), std::size_t{w} * h * 4);
  }
  EXPECT_EQ(decode_png(grey_bits_png(8193, 10)).error(), "8193x10: not an icon size");
  EXPECT_EQ(decode_png(grey_bits_png(10, 8193)).error(), "10x8193: not an icon size");
}

TEST(DecodePng, HugeHeaderIsRefusedBeforeAnyLargeAllocation) {
  // Decoding 100000 × 100000 as RGBA would need 40,000,000,000 bytes; the largest allocation while
  // tracking is armed must stay under 1 MiB.
  const std::string bytes = claimed_size_png(100000, 100000);
  // Reset before arming, so only allocations made during the decode count.
  largest = 0;
  tracking = true;
  auto image = decode_png(bytes);
  tracking = false;
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), "100000x100000: not an icon size");
  EXPECT_LT(largest.load(), std::size_t{1} << 20);
}

TEST(DecodePng, BrokenFilesFailWithTheDecodersText) {
  const std::string good = pictures::png_of(pictures::solid(40, 40, 1, 2, 3, 4));
  // Empty input, another format, and files cut in half or after 20 bytes must each fail with some
  // message.
  for (const std::string& bytes : {std::string(), std::string("GIF89a not a png at all"), good.substr(0, good.size() / 2),
                                   good.substr(0, 20)}) {
    auto image = decode_png(bytes);
    ASSERT_FALSE(image);
    EXPECT_FALSE(image.error().empty());
  }
  // Offset 29 follows from the 8-byte signature, the 4-byte length, the 4-byte type and the 13
  // header bytes.
  std::string bad_crc = good;
  bad_crc[29] ^= 0x55;  // inside the header chunk's CRC
  EXPECT_FALSE(decode_png(bad_crc));
}

TEST(EncodePng, WritesEightBitRgbaThatReadsBack) {
  RgbaImage image{.data = {}, .width = 7, .height = 3};
  for (int i = 0; i < 7 * 3; ++i)
    image.data.insert(image.data.end(), {static_cast<std::uint8_t>(i * 11), static_cast<std::uint8_t>(255 - i),
                                         static_cast<std::uint8_t>(i * i), static_cast<std::uint8_t>(i * 12)});
  // Offsets 24, 25 and 28 fall after 8 signature, 4 length, 4 type, 4 width and 4 height bytes, so
  // they are the header data's bytes 8, 9 and 12.
  auto bytes = encode_png(image);
  ASSERT_TRUE(bytes) << bytes.error();
  // IHDR: bit depth, colour type, interlace method.
  EXPECT_EQ((*bytes)[24], 8);
  EXPECT_EQ((*bytes)[25], 6);
  EXPECT_EQ((*bytes)[28], 0);
  auto back = decode_png(*bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->data, image.data);

  testkit::Sandbox sandbox;
  auto file = sandbox.root() / "out.png";
  std::ofstream(file, std::ios::binary) << *bytes;
  // pngcheck must be installed for this check; exit code 0 means it reported no problem.
  auto check = testkit::run({"pngcheck", file.string()});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
}

TEST(EncodePng, EmptyPictureFailsWithTheEncodersText) {
  // A 0 × 0 picture must fail with the encoder's own non-empty message.
  auto bytes = encode_png(RgbaImage{});
  ASSERT_FALSE(bytes);
  EXPECT_FALSE(bytes.error().empty());
}

}  // namespace
