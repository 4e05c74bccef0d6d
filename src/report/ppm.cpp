/*
 * Converts a binary PPM with one byte per sample to a PNG using only zlib. The header is parsed,
 * each row is Sub-filtered, and the rows are deflated. The signature and the IHDR, IDAT and IEND
 * chunks are then assembled with big-endian lengths and CRC-32s. Any header outside the accepted
 * form answers nothing, so the caller can keep the original.
 */
#include "report/ppm.h"

#include <zlib.h>

#include <cstdint>
#include <limits>

namespace report {
namespace {

constexpr std::uint64_t max_side = 16384;

// The vertical tab is not white space in a PPM header.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

/// The next header number from `at`, after white space and comments. Fails on
/// no digits, on overflow, and when the digits run to the end of the data.
std::optional<std::uint64_t> header_number(std::string_view data, std::size_t& at) {
  while (at < data.size()) {
    if (is_blank(data[at])) {
      ++at;
    } else if (data[at] == '#') {
      while (at < data.size() && data[at] != '\n') ++at;
    } else {
      break;
    }
  }
  const std::size_t begin = at;
  std::uint64_t value = 0;
  while (at < data.size() && data[at] >= '0' && data[at] <= '9') {
    const auto digit = static_cast<std::uint64_t>(data[at] - '0');
    // Checked before multiplying, so a value that would exceed 2^64-1 fails instead of wrapping.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++at;
  }
  // Digits that reach the end leave no separator byte, so the check of ppm[at] after the third
  // number stays in bounds.
  if (at == begin || at == data.size()) return std::nullopt;
  return value;
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

/// Appends one chunk: length, type, data and the CRC-32 of type and data.
void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t crc_from = out.size();
  out.append(type);
  out.append(data);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(out.data() + crc_from), out.size() - crc_from);
  put_u32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::optional<std::string> ppm_to_png(std::string_view ppm) {
  if (ppm.size() < 2 || !ppm.starts_with("P6")) return std::nullopt;
  std::size_t at = 2;
  const auto width = header_number(ppm, at);
  if (!width) return std::nullopt;
  const auto height = header_number(ppm, at);
  if (!height) return std::nullopt;
  const auto maxval = header_number(ppm, at);
  if (!maxval) return std::nullopt;
  // With both sides capped at 16384, row_bytes * height is at most 805,306,368 and cannot
  // overflow.
  if (*width < 1 || *width > max_side || *height < 1 || *height > max_side || *maxval != 255) return std::nullopt;
  // Exactly one white-space byte follows maxval, and the pixels start right after it; any bytes
  // past width*height*3 are ignored.
  if (!is_blank(ppm[at])) return std::nullopt;
  const std::string_view pixels = ppm.substr(at + 1);
  const std::size_t row_bytes = *width * 3;
  if (pixels.size() < row_bytes * *height) return std::nullopt;

  std::string filtered;
  filtered.reserve((row_bytes + 1) * *height);
  for (std::size_t y = 0; y < *height; ++y) {
    const std::string_view row = pixels.substr(y * row_bytes, row_bytes);
    filtered.push_back(1);  // Sub
    for (std::size_t x = 0; x < row_bytes; ++x) {
      // Each byte minus the one 3 back, modulo 256, and the first pixel is stored as is: the row
      // 10,20,30,40,60,90 becomes 1,10,20,30,30,40,60.
      filtered.push_back(
          x < 3 ? row[x]
                : static_cast<char>(static_cast<unsigned char>(row[x]) - static_cast<unsigned char>(row[x - 3])));
    }
  }

  // compressBound gives a buffer that compress2 cannot overflow; the string is then shrunk to the
  // bytes actually written.
  uLongf packed_size = compressBound(filtered.size());
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(filtered.data()),
                filtered.size(), 6) != Z_OK) {
    return std::nullopt;
  }
  packed.resize(packed_size);

  std::string header;
  put_u32(header, static_cast<std::uint32_t>(*width));
  put_u32(header, static_cast<std::uint32_t>(*height));
  header += std::string_view("\x08\x02\x00\x00\x00", 5);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  return png;
}

}  // namespace report
