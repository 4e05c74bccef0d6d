/*
 * Tests graphics::decode_png and encode_png against PNGs written by libpng, zlib and hand-built
 * chunks. Global operator new and delete are replaced so one test can record the largest
 * allocation made during a decode, and decode_in_child forks so the peak resident memory of one
 * decode can be read alone. Crafted files claim huge sides or chunk lengths and must be refused
 * with set messages before memory grows; other cases cover every stored colour form, the side
 * limits, skipped ancillary chunks, broken input and encoder output.
 */
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include <gtest/gtest.h>

#include "graphics/png.h"
#include "pictures.h"
#include "testkit.h"

// Records the largest allocation made through operator new while armed, so a
// test can show that a crafted header is refused before any pixel memory exists.
namespace {
// Armed only around the decode being measured, so other allocations in the test are not counted.
std::atomic<bool> tracking{false};
std::atomic<std::size_t> largest{0};
}  // namespace

// While tracking, raises largest with a compare-exchange loop that retries until it stores size or
// sees a value at least as big; a zero-size request gets one byte so malloc returns a distinct
// pointer.
void* operator new(std::size_t size) {
  if (tracking.load(std::memory_order_relaxed)) {
    std::size_t seen = largest.load();
    // On failure compare_exchange_weak reloads seen, so the loop condition is checked again
    // against the newer value.
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The nothrow form too (std::stable_sort's buffer), so that every block freed
// here came from this malloc, also where a sanitizer supplies its own forms.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // Goes through the throwing form so nothrow allocations are tracked too, turning bad_alloc into
  // nullptr.
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// Both delete forms free with std::free to match the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using graphics::decode_png;
using graphics::encode_png;
using graphics::RgbaImage;
using pictures::Stored;

// Pixels in row order, each as {r, g, b, a}, for whole-picture comparison.
std::vector<std::vector<int>> all_pixels(const RgbaImage& image) {
  std::vector<std::vector<int>> out;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) out.push_back(pictures::pixel(image, x, y));
  return out;
}

// A complete chunk: the big-endian length counts the data only, and the CRC-32 covers type plus
// data, as PNG requires.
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
  // 13 bytes: width, height, bit depth 8, colour type 6 (RGBA), then compression, filter and
  // interlace methods all 0.
  std::string ihdr{static_cast<char>(width >> 24),
                   static_cast<char>(width >> 16),
                   static_cast<char>(width >> 8),
                   static_cast<char>(width),
                   static_cast<char>(height >> 24),
                   static_cast<char>(height >> 16),
                   static_cast<char>(height >> 8),
                   static_cast<char>(height),
                   8,
                   6,
                   0,
                   0,
                   0};
  // 64 zero bytes of image data, far less than the claimed sides would need.
  std::string raw(64, '\0');
  uLongf size = compressBound(raw.size());
  std::string idat(size, '\0');
  compress(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  idat.resize(size);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

/// A 1 × 1 RGBA PNG with one more chunk after its header.
std::string png_with_chunk(std::string_view extra) {
  const std::string good = pictures::png_of(pictures::solid(1, 1, 1, 2, 3, 4));
  // 8 signature bytes plus the 25-byte header chunk (4 length, 4 type, 13 data, 4 CRC), so extra
  // lands right after the header.
  constexpr std::size_t after_header = 8 + 25;
  return good.substr(0, after_header) + std::string(extra) + good.substr(after_header);
}

/// The bytes of a chunk header declaring `length` bytes, with `data` after it.
std::string declared_chunk(std::string_view type, std::uint32_t length, std::string_view data) {
  // No CRC and only the given data, so the declared length can far exceed the bytes that follow.
  std::string out{static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                  static_cast<char>(length)};
  return out + std::string(type) + std::string(data);
}

/// 57 bytes: signature, header, a chunk declaring `length` bytes with 4 of them
/// there, and the end chunk.
std::string crafted_png(std::string_view type, std::uint32_t length) {
  const std::string good = pictures::png_of(pictures::solid(1, 1, 1, 2, 3, 4));
  // 33 bytes of signature and header, 12 for the crafted chunk (length, type, abcd) and 12 for the
  // empty IEND chunk: 57 in all.
  return good.substr(0, 8 + 25) + declared_chunk(type, length, "abcd") + chunk("IEND", "");
}

/// What decoding did in a child process: the error text (empty on success) and
/// how far the child's peak resident memory rose while decoding.
struct ChildDecode {
  std::string error;
  long peak_growth_kib = 0;
};

/// Decodes in a forked child, so the peak memory of this decode alone can be read.
ChildDecode decode_in_child(const std::string& bytes) {
  // One pipe carries the child's results to the parent.
  int fds[2];
  if (::pipe(fds) != 0) return {"pipe failed", -1};
  const pid_t child = ::fork();
  // The child reads ru_maxrss right around the decode, writes the growth and then the error text,
  // and leaves through _exit so the parent's atexit handlers and stdio buffers are not run again.
  if (child == 0) {
    ::close(fds[0]);
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    auto image = decode_png(bytes);
    ::getrusage(RUSAGE_SELF, &after);
    const long growth = after.ru_maxrss - before.ru_maxrss;
    const std::string error = image ? "" : image.error();
    (void)!::write(fds[1], &growth, sizeof growth);
    (void)!::write(fds[1], error.data(), error.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // peak_growth_kib stays -1 if the child wrote nothing, which the >= 0 checks catch.
  ChildDecode result{"", -1};
  std::string message;
  char buffer[4096];
  ssize_t got = 0;
  bool first = true;
  while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
    std::size_t offset = 0;
    // The growth comes from the first read when it holds at least sizeof(long) bytes; every later
    // byte is the error text.
    if (first && got >= static_cast<ssize_t>(sizeof(long))) {
      std::memcpy(&result.peak_growth_kib, buffer, sizeof(long));
      offset = sizeof(long);
    }
    first = false;
    message.append(buffer + offset, static_cast<std::size_t>(got) - offset);
  }
  ::close(fds[0]);
  // Reaps the child once its write end has closed.
  int status = 0;
  ::waitpid(child, &status, 0);
  result.error = message;
  return result;
}

/// A 1-bit grey picture of any size (tiny on disk), for the size checks.
std::string grey_bits_png(std::uint32_t width, std::uint32_t height) {
  // 1-bit grey keeps the file tiny: each row is (width + 7) / 8 zero bytes, 1024 bytes for a width
  // of 8192.
  Stored s{.colour_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 1, .width = width, .height = height};
  s.rows.assign(height, std::vector<std::uint8_t>((width + 7) / 8, 0));
  return pictures::write(s);
}

TEST(DecodePng, EveryStoredFormBecomesRgba) {
  struct Case {
    const char* name;
    Stored stored;
    std::vector<std::vector<int>> want;
  };
  // A 5 × 5 interlaced RGB picture whose red and green encode x and y, so a pixel put in the wrong
  // place by an Adam7 pass shows up.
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

  // In the 2-bit palette case, 0b00011000 holds indices 0, 1 and 2; palette_alpha covers only the
  // first two entries, so index 2 stays opaque at 255. In 1-bit grey, 0b01000000 gives 0 then 1,
  // which become 0 and 255.
  const std::vector<Case> cases = {
      {"palette with transparency",
       {.colour_type = PNG_COLOR_TYPE_PALETTE,
        .bit_depth = 2,
        .width = 3,
        .rows = {{0b00011000}},
        .palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
        .palette_alpha = {0, 128}},
       {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}}},
      {"1-bit grey",
       {.colour_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 1, .width = 2, .rows = {{0b01000000}}},
       {{0, 0, 0, 255}, {255, 255, 255, 255}}},
      {"8-bit grey with a transparent level",
       {.colour_type = PNG_COLOR_TYPE_GRAY,
        .width = 2,
        .rows = {{5, 6}},
        .grey_or_rgb_transparent = true,
        .transparent_grey = 5},
       {{5, 5, 5, 0}, {6, 6, 6, 255}}},
      {"grey with alpha", {.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA, .rows = {{77, 200}}}, {{77, 77, 77, 200}}},
      {"RGB with a transparent colour",
       {.colour_type = PNG_COLOR_TYPE_RGB,
        .width = 2,
        .rows = {{10, 20, 30, 1, 2, 3}},
        .grey_or_rgb_transparent = true,
        .transparent_r = 10,
        .transparent_g = 20,
        .transparent_b = 30},
       {{10, 20, 30, 0}, {1, 2, 3, 255}}},
      {"8-bit RGBA", {.colour_type = PNG_COLOR_TYPE_RGBA, .rows = {{9, 8, 7, 6}}}, {{9, 8, 7, 6}}},
      {"16-bit RGBA keeps the high bytes",
       {.colour_type = PNG_COLOR_TYPE_RGBA,
        .bit_depth = 16,
        .rows = {{0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF, 0x80, 0x01}}},
       {{0x12, 0xAB, 0x00, 0x80}}},
      {"16-bit grey",
       {.colour_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 16, .rows = {{0xFE, 0x01}}},
       {{0xFE, 0xFE, 0xFE, 255}}},
      {"interlaced RGB", interlaced, interlaced_want},
  };
  // Each case must give the stored sides, exactly four bytes per pixel and every expected pixel.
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

// 8192 is accepted on either side; 8193 on either side is refused with the sides in the message.
TEST(DecodePng, SidesMustBeBetweenOneAnd8192) {
  for (auto [w, h] : {std::pair{8192u, 1u}, std::pair{1u, 8192u}}) {
    auto image = decode_png(grey_bits_png(w, h));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->data.size(), std::size_t{w} * h * 4);
  }
  EXPECT_EQ(decode_png(grey_bits_png(8193, 10)).error(), "8193x10: not an icon size");
  EXPECT_EQ(decode_png(grey_bits_png(10, 8193)).error(), "10x8193: not an icon size");
}

// The header claims 100000 × 100000 RGBA, 40 000 000 000 bytes of pixels; the largest allocation
// while decoding must stay under 1 MiB, showing the size is refused first.
TEST(DecodePng, HugeHeaderIsRefusedBeforeAnyLargeAllocation) {
  const std::string bytes = claimed_size_png(100000, 100000);
  // Reset and armed just before the decode and disarmed right after, before the assertions
  // allocate.
  largest = 0;
  tracking = true;
  auto image = decode_png(bytes);
  tracking = false;
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), "100000x100000: not an icon size");
  EXPECT_LT(largest.load(), std::size_t{1} << 20);
}

TEST(DecodePng, ChunkLongerThanTheFileIsRefusedBeforeAnyAllocation) {
  // 57 bytes that declare close to 2 GiB of text, profile, palette or Exif data.
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "eXIf", "iCCP"}) {
    SCOPED_TRACE(type);
    // 0x7fffffff is the declared length; each type must fail with the same message while the
    // child's ru_maxrss grows by less than 16 * 1024.
    const std::string bytes = crafted_png(type, 0x7fffffff);
    ASSERT_EQ(bytes.size(), 57u);
    const ChildDecode decoded = decode_in_child(bytes);
    EXPECT_EQ(decoded.error, std::string(type) + " chunk declares 2147483647 bytes, more than the 12 left in the file");
    EXPECT_GE(decoded.peak_growth_kib, 0);
    EXPECT_LT(decoded.peak_growth_kib, 16 * 1024);
  }
  // A chunk cut off in the file is named as the letters it has.
  EXPECT_EQ(decode_png(crafted_png("\x01"
                                   "Ab\xff",
                                   13))
                .error(),
            "?Ab? chunk declares 13 bytes, more than the 12 left in the file");
}

// 48 MiB of zeros packed at level 9 into a zTXt chunk, beside text, Exif and a private chunk;
// decoding must succeed with little memory growth, so the packed text is never inflated.
TEST(DecodePng, ChunksThePictureDoesNotNeedAreSkippedUnread) {
  // A compressed text of 48 MiB in 48 KiB, beside other chunks the icon has no use for.
  const std::string zeros(48u * 1024 * 1024, '\0');
  uLongf size = compressBound(zeros.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(),
            9);
  packed.resize(size);
  const std::string extra = chunk("zTXt", std::string("Comment\0\0", 9) + packed) + chunk("tEXt", "Title\0icon") +
                            chunk("eXIf", "MM\0*junk") + chunk("prVt", "private");
  const ChildDecode decoded = decode_in_child(png_with_chunk(extra));
  EXPECT_EQ(decoded.error, "");
  EXPECT_LT(decoded.peak_growth_kib, 16 * 1024);
  // Decoded again in this process to check the pixel, since the child reports only the error text.
  auto image = decode_png(png_with_chunk(extra));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(pictures::pixel(*image, 0, 0), (std::vector<int>{1, 2, 3, 4}));
}

// No bytes, a non-PNG, and files cut at half and at 20 bytes must each fail with a non-empty
// message.
TEST(DecodePng, BrokenFilesFailWithTheDecodersText) {
  const std::string good = pictures::png_of(pictures::solid(40, 40, 1, 2, 3, 4));
  for (const std::string& bytes :
       {std::string(), std::string("GIF89a not a png at all"), good.substr(0, good.size() / 2), good.substr(0, 20)}) {
    auto image = decode_png(bytes);
    ASSERT_FALSE(image);
    EXPECT_FALSE(image.error().empty());
  }
  std::string bad_crc = good;
  // The header chunk's CRC starts at byte 29 (8 signature, 4 length, 4 type, 13 data), so the
  // flipped byte breaks only the CRC.
  bad_crc[29] ^= 0x55;  // inside the header chunk's CRC
  EXPECT_FALSE(decode_png(bad_crc));
}

// 21 pixels with distinct values, checked to read back unchanged.
TEST(EncodePng, WritesEightBitRgbaThatReadsBack) {
  RgbaImage image{.data = {}, .width = 7, .height = 3};
  for (int i = 0; i < 7 * 3; ++i)
    image.data.insert(image.data.end(), {static_cast<std::uint8_t>(i * 11), static_cast<std::uint8_t>(255 - i),
                                         static_cast<std::uint8_t>(i * i), static_cast<std::uint8_t>(i * 12)});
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
  // pngcheck, run as a separate program, must accept the written file.
  auto check = testkit::run({"pngcheck", file.string()});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
}

TEST(EncodePng, EmptyPictureFailsWithTheEncodersText) {
  // A default RgbaImage has no pixels, which the encoder refuses with its own text.
  auto bytes = encode_png(RgbaImage{});
  ASSERT_FALSE(bytes);
  EXPECT_FALSE(bytes.error().empty());
}

}  // namespace
