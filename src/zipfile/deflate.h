#pragma once

// Raw deflate and CRC-32, the two things of ZIP that zlib gives.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zipfile {

/// CRC-32 as ZIP uses it (reflected polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view bytes);

/// Raw deflate at level 6; failure is the compressor's text.
std::expected<std::string, std::string> deflate_raw(std::string_view data);

/// Inflates raw deflate data into a buffer reserved at `expected_size`,
/// stopping after at most `max_out` bytes; failure is the decoder's text.
std::expected<std::string, std::string> inflate_raw(std::string_view stored, std::uint64_t expected_size,
                                                    std::uint64_t max_out);

}  // namespace zipfile
