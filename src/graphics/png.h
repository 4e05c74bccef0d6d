#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rgba_image.h"

namespace graphics {

/// An 8-bit RGBA picture (the platform's, so the Dock can show one).
using RgbaImage = platform::RgbaImage;

/// The largest side an icon picture may have.
inline constexpr std::uint32_t max_icon_side = 8192;

/// The largest PNG file read: ICON0.PNG takes tens of KiB and a composed icon a
/// few MiB; a larger file is refused unread.
inline constexpr std::uint64_t max_png_file_bytes = 64u * 1024 * 1024;

/// A picture's width and height.
struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

/// The size a PNG file's header gives, read from its signature and its first
/// chunk, IHDR, alone (nothing is decoded); nullopt when the bytes do not begin
/// as a PNG file does.
std::optional<PngSize> png_size(std::string_view bytes);

/// Decodes PNG bytes of any colour type, bit depth and interlacing to RGBA.
/// Refuses sides outside 1..8192 as soon as the header is read, and a chunk
/// longer than the bytes left before it is read; skips the chunks a picture
/// does not need (text, Exif, colour profiles and the like) unread.
std::expected<RgbaImage, std::string> decode_png(std::string_view bytes);

/// Encodes as 8-bit RGBA, not interlaced, zlib level 6, adaptive row filters.
std::expected<std::string, std::string> encode_png(const RgbaImage& image);

}  // namespace graphics
