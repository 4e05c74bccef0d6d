#include "graphics/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <limits>
#include <optional>

#include <fmt/format.h>

// libpng reports errors by longjmp back into the frame that called setjmp. The
// functions holding a setjmp below keep only plain locals, so the jump never
// skips a destructor; everything with one lives in their callers.

namespace graphics {
namespace {

/// Internal allocations (ancillary chunks and the like) the decoder may make.
constexpr png_alloc_size_t decoder_memory_limit = 64u * 1024 * 1024;

struct Codec {
  std::string_view input;
  std::size_t offset = 0;
  std::string* output = nullptr;
  std::string error;
};

void on_error(png_structp png, png_const_charp message) {
  static_cast<Codec*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* codec = static_cast<Codec*>(png_get_io_ptr(png));
  if (length > codec->input.size() - codec->offset) png_error(png, "unexpected end of file");
  std::memcpy(out, codec->input.data() + codec->offset, length);
  codec->offset += length;
}

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<Codec*>(png_get_io_ptr(png))->output->append(reinterpret_cast<const char*>(data), length);
}

void flush_bytes(png_structp) {}

std::uint32_t big_endian_32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (char byte : bytes.substr(0, 4)) value = (value << 8) | static_cast<unsigned char>(byte);
  return value;
}

/// A chunk type as text, with anything but a letter shown as "?".
std::string chunk_name(std::string_view type) {
  std::string name(type);
  for (char& ch : name) {
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) ch = '?';
  }
  return name;
}

/// Walks the chunks up to IEND and refuses one that declares more bytes than
/// the file still holds: libpng allocates (and clears) a chunk's declared size
/// before it reads a byte of it, whatever its memory limits say.
std::optional<std::string> chunk_overrun(std::string_view bytes) {
  constexpr std::size_t signature_size = 8;
  constexpr std::size_t frame_size = 12;  // length, type and CRC around the data
  if (bytes.size() < signature_size ||
      png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, signature_size) != 0)
    return std::nullopt;  // libpng names what is wrong
  std::size_t at = signature_size;
  while (bytes.size() - at >= frame_size) {
    const std::uint32_t length = big_endian_32(bytes.substr(at));
    const std::string_view type = bytes.substr(at + 4, 4);
    const std::size_t left = bytes.size() - at - frame_size;
    if (length > left)
      return fmt::format("{} chunk declares {} bytes, more than the {} left in the file", chunk_name(type), length,
                         left);
    if (type == "IEND") break;
    at += frame_size + length;
  }
  return std::nullopt;
}

/// Reads the header chunks only; nothing of the picture's size is allocated yet.
/// Every chunk the picture does not need (text, profiles, Exif, ...) is skipped
/// unread, so none of them costs memory.
bool read_header(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, png_get_error_ptr(png), read_bytes);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_malloc_max(png, decoder_memory_limit);
  // A negative count: every unknown chunk and every known one but IHDR, PLTE,
  // tRNS, IDAT and IEND.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  return true;
}

/// Asks for 8-bit RGBA whatever the stored form: palettes, grey below 8 bits
/// and transparency chunks expanded, 16-bit samples cut to their high byte,
/// grey widened to RGB and an opaque alpha added where there is none.
bool set_rgba_output(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool read_pixels(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

bool write_all(png_structp png, png_infop info, const RgbaImage& image, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, png_get_error_ptr(png), write_bytes, flush_bytes);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

class ReadHandle {
 public:
  explicit ReadHandle(Codec& codec)
      : m_png(png_create_read_struct(PNG_LIBPNG_VER_STRING, &codec, on_error, on_warning)),
        m_info(m_png ? png_create_info_struct(m_png) : nullptr) {}
  ~ReadHandle() { png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr); }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  png_structp png() const { return m_png; }
  png_infop info() const { return m_info; }

 private:
  png_structp m_png;
  png_infop m_info;
};

class WriteHandle {
 public:
  explicit WriteHandle(Codec& codec)
      : m_png(png_create_write_struct(PNG_LIBPNG_VER_STRING, &codec, on_error, on_warning)),
        m_info(m_png ? png_create_info_struct(m_png) : nullptr) {}
  ~WriteHandle() { png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr); }
  WriteHandle(const WriteHandle&) = delete;
  WriteHandle& operator=(const WriteHandle&) = delete;
  png_structp png() const { return m_png; }
  png_infop info() const { return m_info; }

 private:
  png_structp m_png;
  png_infop m_info;
};

std::vector<png_bytep> row_pointers(std::uint8_t* data, std::size_t row_bytes, std::uint32_t height) {
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = data + y * row_bytes;
  return rows;
}

}  // namespace

std::optional<PngSize> png_size(std::string_view bytes) {
  // 8 bytes of signature, then IHDR: its length (13), its type, width and height.
  constexpr std::size_t signature_size = 8;
  constexpr std::size_t header_end = signature_size + 4 + 4 + 4 + 4;
  if (bytes.size() < header_end || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, signature_size) != 0)
    return std::nullopt;
  if (big_endian_32(bytes.substr(8)) != 13 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  return PngSize{big_endian_32(bytes.substr(16)), big_endian_32(bytes.substr(20))};
}

std::expected<RgbaImage, std::string> decode_png(std::string_view bytes) {
  if (auto overrun = chunk_overrun(bytes)) return std::unexpected(std::move(*overrun));
  Codec codec{.input = bytes};
  ReadHandle handle(codec);
  if (!handle.png() || !handle.info()) return std::unexpected("out of memory");
  if (!read_header(handle.png(), handle.info())) return std::unexpected(codec.error);

  const std::uint32_t width = png_get_image_width(handle.png(), handle.info());
  const std::uint32_t height = png_get_image_height(handle.png(), handle.info());
  // Checked before the pixels are allocated, so a crafted header costs nothing.
  if (width < 1 || width > max_icon_side || height < 1 || height > max_icon_side)
    return std::unexpected(fmt::format("{}x{}: not an icon size", width, height));

  if (!set_rgba_output(handle.png(), handle.info())) return std::unexpected(codec.error);
  const std::size_t row_bytes = png_get_rowbytes(handle.png(), handle.info());
  if (row_bytes != std::size_t{width} * 4 || png_get_bit_depth(handle.png(), handle.info()) != 8)
    return std::unexpected("unexpected pixel layout after conversion to RGBA");
  if (row_bytes > std::numeric_limits<std::size_t>::max() / height) return std::unexpected("image too large");

  RgbaImage image{.data = std::vector<std::uint8_t>(row_bytes * height), .width = width, .height = height};
  std::vector<png_bytep> rows = row_pointers(image.data.data(), row_bytes, height);
  if (!read_pixels(handle.png(), rows.data())) return std::unexpected(codec.error);
  return image;
}

std::expected<std::string, std::string> encode_png(const RgbaImage& image) {
  if (image.data.size() != std::size_t{image.width} * image.height * 4)
    return std::unexpected("pixel data does not match the picture's size");
  std::string out;
  Codec codec{.output = &out};
  WriteHandle handle(codec);
  if (!handle.png() || !handle.info()) return std::unexpected("out of memory");
  // libpng only reads the rows; its interface is not const-correct.
  auto* data = const_cast<std::uint8_t*>(image.data.data());
  std::vector<png_bytep> rows = row_pointers(data, std::size_t{image.width} * 4, image.height);
  if (!write_all(handle.png(), handle.info(), image, rows.data())) return std::unexpected(codec.error);
  return out;
}

}  // namespace graphics
