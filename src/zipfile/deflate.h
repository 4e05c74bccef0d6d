#pragma once

// Raw deflate and CRC-32, the two things of ZIP that zlib gives.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

struct z_stream_s;

namespace zipfile {

/// CRC-32 as ZIP uses it (reflected polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view bytes);

/// Raw deflate at level 6; failure is the compressor's text.
std::expected<std::string, std::string> deflate_raw(std::string_view data);

/// Raw deflate at level 6 for one member after another: the compressor's
/// quarter megabyte of tables is set up once, not for each member.
class Deflater {
 public:
  Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater();

  /// As `deflate_raw`.
  std::expected<std::string, std::string> deflate(std::string_view data);

 private:
  std::unique_ptr<z_stream_s> stream_;
  bool ready_ = false;
};

/// Inflates raw deflate data into a buffer reserved at `expected_size`,
/// stopping after at most `max_out` bytes; failure is the decoder's text.
std::expected<std::string, std::string> inflate_raw(std::string_view stored, std::uint64_t expected_size,
                                                    std::uint64_t max_out);

}  // namespace zipfile
