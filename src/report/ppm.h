#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace report {

/// A binary PPM frame (P6, maxval 255, 1 to 16384 pixels a side) as a PNG:
/// 8-bit RGB, every row Sub-filtered, one zlib stream at level 6 in one IDAT.
/// Nothing for any other input.
std::optional<std::string> ppm_to_png(std::string_view ppm);

}  // namespace report
