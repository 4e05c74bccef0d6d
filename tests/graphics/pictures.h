#pragma once

// Small PNG files written with libpng itself, in any stored form, so the
// decoder is tested against what a real encoder produces.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/png.h"

namespace pictures {

struct PaletteEntry {
  std::uint8_t r, g, b;
};

/// One stored form: colour type and bit depth as in the PNG header; `rows`
/// holds the packed samples of each row exactly as the file stores them
/// (16-bit samples big-endian).
struct Stored {
  int colour_type = 0;
  int bit_depth = 8;
  bool interlaced = false;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<PaletteEntry> palette;
  std::vector<std::uint8_t> palette_alpha;  // tRNS of a palette picture
  bool grey_or_rgb_transparent = false;     // tRNS naming one grey or RGB value
  std::uint16_t transparent_grey = 0;
  std::uint16_t transparent_r = 0, transparent_g = 0, transparent_b = 0;
};

/// The PNG bytes of a stored form.
std::string write(const Stored& stored);

/// A picture filled with one RGBA colour.
graphics::RgbaImage solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                          std::uint8_t a);

/// The PNG bytes of an RGBA picture (through the module's encoder).
std::string png_of(const graphics::RgbaImage& image);

/// A file holding an RGBA picture as PNG.
void write_file(const std::filesystem::path& path, const graphics::RgbaImage& image);

/// One pixel as {r, g, b, a}.
std::vector<int> pixel(const graphics::RgbaImage& image, std::uint32_t x, std::uint32_t y);

}  // namespace pictures
