/*
 * Writes PNG test pictures with libpng from a Stored description, and provides helpers to make
 * solid RGBA pictures, encode them through graphics::encode_png, write them to files and read one
 * pixel back. write copies the rows, palette and transparent colour into the plain arrays libpng
 * takes and hands them to write_with_libpng, the one frame holding a setjmp. libpng's output
 * builds up in a string through the append callback, and write frees libpng's structs before it
 * returns or throws.
 */
#include "pictures.h"

#include <png.h>

#include <csetjmp>
#include <fstream>
#include <stdexcept>

namespace pictures {
namespace {

// libpng's write callback: the io pointer set by png_set_write_fn is the output string, and each
// block is appended to it.
void append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Output goes straight into the string, so a flush has nothing to do.
void no_flush(png_structp) {}

// Only plain locals here: libpng's errors longjmp back into this frame.
bool write_with_libpng(png_structp png, png_infop info, const Stored& s, png_colorp palette, png_color_16p trans,
                       png_bytepp rows, std::string* out) {
  // libpng reports an error by longjmp back here; setjmp then returns nonzero and the function
  // answers false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, append, no_flush);
  png_set_IHDR(png, info, s.width, s.height, s.bit_depth, s.colour_type,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // A PLTE chunk only when the form has a palette; tRNS then holds per-entry alpha, or for grey or
  // RGB one fully transparent value.
  if (!s.palette.empty()) png_set_PLTE(png, info, palette, static_cast<int>(s.palette.size()));
  if (!s.palette_alpha.empty())
    png_set_tRNS(png, info, s.palette_alpha.data(), static_cast<int>(s.palette_alpha.size()), nullptr);
  if (s.grey_or_rgb_transparent) png_set_tRNS(png, info, nullptr, 0, trans);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::string write(const Stored& s) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_color> palette;
  for (const auto& e : s.palette) palette.push_back(png_color{e.r, e.g, e.b});
  png_color_16 trans{};
  trans.gray = s.transparent_grey;
  trans.red = s.transparent_r;
  trans.green = s.transparent_g;
  trans.blue = s.transparent_b;
  // The rows are copied because libpng takes non-const row pointers; the pointers are taken from
  // the copy, which outlives the write.
  std::vector<std::vector<std::uint8_t>> rows = s.rows;
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  std::string out;
  bool ok = write_with_libpng(png, info, s, palette.data(), &trans, pointers.data(), &out);
  // Frees both structs whether or not the write succeeded, before any throw.
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("libpng could not write the test picture");
  return out;
}

graphics::RgbaImage solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                          std::uint8_t a) {
  graphics::RgbaImage image{.data = {}, .width = width, .height = height};
  // Appends one RGBA quad per pixel in row order.
  for (std::uint32_t i = 0; i < width * height; ++i) image.data.insert(image.data.end(), {r, g, b, a});
  return image;
}

std::string png_of(const graphics::RgbaImage& image) {
  auto bytes = graphics::encode_png(image);
  // An encoder failure becomes an exception carrying the encoder's text.
  if (!bytes) throw std::runtime_error(bytes.error());
  return *bytes;
}

void write_file(const std::filesystem::path& path, const graphics::RgbaImage& image) {
  // Creates the parent folders first, so a test can name any path in the sandbox.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << png_of(image);
}

std::vector<int> pixel(const graphics::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  // Rows are stored top to bottom at 4 bytes per pixel, with y widened to size_t before
  // multiplying; x and y must lie inside the image.
  const std::uint8_t* p = &image.data[(std::size_t{y} * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace pictures
