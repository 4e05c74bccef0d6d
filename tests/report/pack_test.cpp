/*
 * Tests ppm_to_png, checking its PNG output byte for byte and decoding it with zlib and libpng,
 * and tests pack, which writes a report folder into a zip. The pack tests check which files are
 * left out, that .ppm files become .png, that home paths are hidden in text files only, that links
 * are not followed, that write failures are reported and that concurrent packs work. read_png and
 * u32 decode the output. The Pack fixture's packed reads the archive back through zipfile::read
 * into a name-to-data map.
 */
#include "report/pack.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_time.h"
#include "report/folders.h"
#include "report/ppm.h"
#include "testkit.h"
#include "zipfile/zipfile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Decoded image: sizes in pixels and the packed RGB bytes, three per pixel.
struct Rgb {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string pixels;
};

/// The PNG's pixels as libpng reads them, RGB 8-bit.
std::optional<Rgb> read_png(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // The version must be set before begin_read, which fills in the width and height.
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  // Asking for RGB after the header is read makes libpng convert whatever the file stores to 8-bit
  // RGB.
  image.format = PNG_FORMAT_RGB;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  // A row stride of 0 means rows are packed with no padding.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
  return Rgb{image.width, image.height, pixels};
}

// Reads a big-endian 32-bit value at offset at and returns it as decimal text, e.g. bytes 00 00 00
// 0d give "13".
std::string u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return std::to_string(value);
}

TEST(PpmToPng, TwoByOneFrameByteForByte) {
  // The comment line is skipped, and a single whitespace byte after maxval 255 starts the pixel
  // data.
  const std::string ppm = "P6\n# made by the game\n2 1\n255 \x10\x20\x30\x11\x1f\xff"s;
  const auto png = report::ppm_to_png(ppm);
  ASSERT_TRUE(png);
  // The 8-byte signature, then the IHDR length of 13 and its type.
  EXPECT_EQ(png->substr(0, 16), "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"s);
  // Width 2, height 1, bit depth 8, colour type 2 (RGB), then zero compression, filter and
  // interlace bytes.
  EXPECT_EQ(png->substr(16, 13), "\0\0\0\x02\0\0\0\x01\x08\x02\0\0\0"s);
  // The CRC covers the type and data: 4 + 13 = 17 bytes from offset 12.
  EXPECT_EQ(u32(*png, 29), std::to_string(crc32(0, reinterpret_cast<const Bytef*>(png->data() + 12), 17)));
  EXPECT_EQ(png->substr(37, 4), "IDAT");
  // The IDAT length is at offset 33, and its data starts at 41.
  const auto n = std::stoul(u32(*png, 33));
  // 8 signature + 25 IHDR chunk + 12 IDAT overhead + 12 IEND chunk = 57 bytes besides the
  // compressed data.
  EXPECT_EQ(png->size(), 57 + n);
  EXPECT_EQ(png->substr(45 + n), "\0\0\0\0IEND\xae\x42\x60\x82"s);

  // The one zlib stream holds the Sub-filtered row.
  std::string raw(7, '\0');
  // One filter byte plus 2 pixels × 3 bytes.
  uLongf raw_size = raw.size();
  ASSERT_EQ(
      uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size, reinterpret_cast<const Bytef*>(png->data() + 41), n),
      Z_OK);
  // Sub stores each byte minus the one 3 bytes earlier: 0x11-0x10=0x01, 0x1f-0x20=0xff and
  // 0xff-0x30=0xcf, with the first pixel unchanged.
  EXPECT_EQ(raw, "\x01\x10\x20\x30\x01\xff\xcf"s);

  const auto decoded = read_png(*png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 2u);
  EXPECT_EQ(decoded->height, 1u);
  EXPECT_EQ(decoded->pixels, "\x10\x20\x30\x11\x1f\xff"s);
}

// A space, a tab and a CR all separate header fields, and the bytes after 1×5×3 pixels are
// ignored; i*53 wraps when stored in a char.
TEST(PpmToPng, OnePixelWideAndExtraBytes) {
  std::string pixels;
  for (int i = 0; i < 3 * 5; ++i) pixels.push_back(static_cast<char>(i * 53));
  const auto png = report::ppm_to_png("P6 1\t5\r255\n" + pixels + "trailing");
  ASSERT_TRUE(png);
  const auto decoded = read_png(*png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 1u);
  EXPECT_EQ(decoded->height, 5u);
  EXPECT_EQ(decoded->pixels, pixels);
}

TEST(PpmToPng, RefusesWhatItCannotConvert) {
  const std::string six(6, 'x');
  const std::pair<const char*, std::string> cases[] = {
      {"text form", "P3\n2 1\n255\n1 2 3 4 5 6\n"},
      {"16-bit samples", "P6\n2 1\n65535\n" + six + six},
      {"too wide", "P6\n16385 1\n255\n" + std::string(16385 * 3, 'x')},
      {"zero high", "P6\n2 0\n255\n"},
      {"one byte short", "P6\n2 1\n255\n" + six.substr(1)},
      {"vertical tab after maxval", "P6\n2 1\n255\v" + six},
      {"vertical tab as separator", "P6\n2\v1\n255\n" + six},
      {"ends in a number", "P6\n2 1\n255"},
      {"overflow", "P6\n99999999999999999999 1\n255\n" + six},
      {"comment to the end", "P6\n# no more"},
      {"just the magic", "P6"},
      {"one byte", "P"},
  };
  // Each case must be refused: text form, maxval other than 255, width over 16384, zero height,
  // short data, vertical tab as whitespace, truncated headers and overflowing numbers.
  for (const auto& [what, ppm] : cases) EXPECT_FALSE(report::ppm_to_png(ppm)) << what;
  // 16384 is accepted, so the width limit lies exactly between this and the 16385 case.
  EXPECT_TRUE(report::ppm_to_png("P6\n16384 1\n255\n" + std::string(16384 * 3, 'x')));
}

class Pack : public testkit::SandboxTest {
 protected:
  void write(const fs::path& relative, std::string_view text) {
    fs::create_directories((dir / relative).parent_path());
    testkit::write_text(dir / relative, text);
  }

  // Returns the archive's entries by name, or an empty map after recording a failure.
  std::map<std::string, std::string> packed() {
    auto entries = zipfile::read(report::zip_path(dir), {1000, 1 << 30, 1 << 30});
    EXPECT_TRUE(entries) << entries.error();
    std::map<std::string, std::string> named;
    for (auto& entry : entries.value_or(std::vector<zipfile::Entry>{})) named[entry.name] = entry.data;
    return named;
  }

  fs::path dir = sandbox.root() / "reports/20250301-142611";
};

// With only the trigger and archives present there is nothing to pack and no archive is left.
// Later, a nested .dump-now and an upper-case .ZIP are kept, .partial files are dropped, an
// unconvertible .ppm goes in unchanged, and surf/frame 1.ppm becomes a .png.
TEST_F(Pack, LeavesOutTriggersArchivesAndPartials) {
  write(".dump-now", "");
  write("old.zip", "zip");
  write("quorvane2-report-x.zip", "zip");
  auto nothing = report::pack(dir, report::zip_path(dir), "/home/ana");
  EXPECT_EQ(nothing.error(), dir.string() + ": nothing to pack");
  EXPECT_FALSE(fs::exists(report::zip_path(dir)));

  write("shots/.dump-now", "inner");
  write("NOTES.ZIP", "capitals");
  write("x.zip.partial", "partial");
  write("shots/frame.ppm.partial", "partial");
  write("shots/bad.ppm", "P3 2 1 255 1 2 3 4 5 6");
  write("surf/frame 1.ppm", "P6 1 1 255 abc");
  ASSERT_TRUE(platform::set_modified(dir / "NOTES.ZIP", {1700000000, 0}));
  // A time 5 seconds before 1970.
  ASSERT_TRUE(platform::set_modified(dir / "shots/.dump-now", {-5, 0}));
  auto size = report::pack(dir, report::zip_path(dir), "/home/ana");
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(*size, fs::file_size(report::zip_path(dir)));

  const auto entries = zipfile::read(report::zip_path(dir), {1000, 1 << 30, 1 << 30}).value();
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"NOTES.ZIP", "shots/.dump-now", "shots/bad.ppm", "surf/frame 1.png"}));
  EXPECT_EQ(entries[0].time, 1700000000u);
  // The pre-1970 file's stored time equals 0 converted to DOS time and back.
  const auto [dos_time, dos_date] = zipfile::dos_from_unix(0);  // before 1970 reads as 0
  EXPECT_EQ(entries[1].time, zipfile::unix_from_dos(dos_time, dos_date));
  EXPECT_EQ(entries[2].data, "P3 2 1 255 1 2 3 4 5 6");
  EXPECT_EQ(read_png(entries[3].data)->pixels, "abc");
}

TEST_F(Pack, HidesTheHomeInTextFilesOnly) {
  // Tracing "/home/ana/home/anab": the first match becomes "~", and the rest "/home/anab" holds
  // "/home/ana" plus "b", giving "~~b"; matches are not bounded by path separators.
  const std::string log = "open /home/ana/game/a and /home/ana/home/anab\n\xff\xfe end";
  for (const char* name : {"game.log", "notes.txt", "triage.md", "triage.json", "events.tsv", "crash.ips"})
    write(name, log);
  write("system.cfg", log);
  write("shaders/f_ps.hlsl", log);

  ASSERT_TRUE(report::pack(dir, report::zip_path(dir), "/home/ana"));
  // Each invalid byte becomes U+FFFD (EF BF BD).
  const std::string hidden = "open ~/game/a and ~~b\n\xEF\xBF\xBD\xEF\xBF\xBD end";
  auto entries = packed();
  for (const char* name : {"game.log", "notes.txt", "triage.md", "triage.json", "events.tsv", "crash.ips"}) {
    EXPECT_EQ(entries[name], hidden) << name;
  }
  // Files outside the six text names are packed byte for byte.
  EXPECT_EQ(entries["system.cfg"], log);
  EXPECT_EQ(entries["shaders/f_ps.hlsl"], log);

  // These home values leave the text unchanged.
  for (const char* home : {"/", ".", ""}) {
    ASSERT_TRUE(report::pack(dir, report::zip_path(dir), home));
    EXPECT_EQ(packed()["game.log"], log) << home;
  }
  ASSERT_TRUE(report::pack(dir, report::zip_path(dir), "aa"));
  write("game.log", "aaa");
  ASSERT_TRUE(report::pack(dir, report::zip_path(dir), "aa"));
  // Replacement runs left to right without overlap: "aaa" with home "aa" gives "~" plus the
  // remaining "a".
  EXPECT_EQ(packed()["game.log"], "~a");
}

// A report folder that is a link packs nothing of what it points at, and a
// link inside a report is left out, not followed.
TEST_F(Pack, FollowsNoLink) {
  const fs::path secrets = sandbox.home() / "secrets";
  fs::create_directories(secrets / "inner");
  testkit::write_text(secrets / "key.txt", "secret");
  testkit::write_text(secrets / "inner/more.txt", "secret");
  const fs::path linked = dir.parent_path() / "20250301-142612";
  fs::create_directories(dir.parent_path());
  fs::create_directory_symlink(secrets, linked);
  // The report folder itself is a link, so nothing is packed and no archive is created next to it.
  EXPECT_EQ(report::pack(linked, report::zip_path(linked), "/home/ana").error(), linked.string() + ": nothing to pack");
  EXPECT_FALSE(fs::exists(report::zip_path(linked)));

  write("game.log", "log");
  fs::create_symlink(secrets / "key.txt", dir / "key.txt");
  fs::create_directory_symlink(secrets, dir / "surf");
  ASSERT_TRUE(report::pack(dir, report::zip_path(dir), "/home/ana"));
  // A file link and a folder link inside the report are both left out.
  EXPECT_EQ(packed(), (std::map<std::string, std::string>{{"game.log", "log"}}));
}

TEST_F(Pack, HomeTextFromTheEnvironment) {
  // An invalid byte in HOME becomes U+FFFD; without HOME, USERPROFILE is used, and without either
  // the result is ".".
  sandbox.set_env("HOME", "/Users/b\xff");
  EXPECT_EQ(report::home_text(), "/Users/b\xEF\xBF\xBD");
  sandbox.set_env("HOME", std::nullopt);
  sandbox.set_env("USERPROFILE", "C:\\Users\\b");
  EXPECT_EQ(report::home_text(), "C:\\Users\\b");
  sandbox.set_env("USERPROFILE", std::nullopt);
  EXPECT_EQ(report::home_text(), ".");
}

TEST_F(Pack, ArchiveWriteFailureIsAnswered) {
  write("game.log", "log");
  // A folder at the archive path makes the write fail with a non-empty message.
  fs::create_directories(report::zip_path(dir));  // a folder where the archive goes
  auto failed = report::pack(dir, report::zip_path(dir), "/home/ana");
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
}

// Two packs of one report at once: both answer the size of a whole archive.
TEST_F(Pack, ConcurrentPacksOfOneReport) {
  std::string big;
  // A large log, so that the two packs' writes overlap in time.
  for (int i = 0; i < 200000; ++i) big += std::to_string(i * 7919) + "\n";
  write("game.log", big);
  write("surf/a.ppm", "P6 64 64 255\n" + std::string(64 * 64 * 3, 'q'));
  for (int round = 0; round < 5; ++round) {
    std::expected<std::uint64_t, std::string> first, second;
    std::thread a([&] { first = report::pack(dir, report::zip_path(dir), "/home/ana"); });
    std::thread b([&] { second = report::pack(dir, report::zip_path(dir), "/home/ana"); });
    a.join();
    b.join();
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    const auto size = fs::file_size(report::zip_path(dir));
    // Each answer must equal the final file's size and game.log must read back whole, so neither
    // pack leaves a mixed archive.
    EXPECT_EQ(*first, size);
    EXPECT_EQ(*second, size);
    EXPECT_EQ(packed()["game.log"], big);
  }
}

}  // namespace
