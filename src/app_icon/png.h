#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace app_icon {

/// An 8-bit RGBA picture: rows from the top, 4 bytes a pixel, straight alpha,
/// no row padding; `data` always holds width × height × 4 bytes.
struct RgbaImage {
  std::vector<std::uint8_t> data;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

/// The largest side an icon picture may have.
inline constexpr std::uint32_t max_icon_side = 8192;

/// Decodes PNG bytes of any colour type, bit depth and interlacing to RGBA.
/// Refuses sides outside 1..8192 as soon as the header is read.
std::expected<RgbaImage, std::string> decode_png(std::string_view bytes);

/// Encodes as 8-bit RGBA, not interlaced, zlib level 6, adaptive row filters.
std::expected<std::string, std::string> encode_png(const RgbaImage& image);

}  // namespace app_icon
