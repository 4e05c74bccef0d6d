#pragma once

#include <cstdint>
#include <vector>

namespace platform {

/// An 8-bit RGBA picture: rows from the top, 4 bytes a pixel, straight alpha,
/// no row padding; `data` always holds width × height × 4 bytes.
struct RgbaImage {
  std::vector<std::uint8_t> data;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const RgbaImage&) const = default;
};

}  // namespace platform
