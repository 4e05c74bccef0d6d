#pragma once

// Reaching into archive bytes to damage or inspect them in tests.

#include <cstdint>
#include <string>
#include <string_view>

namespace ziptest {

inline std::uint32_t get(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | std::uint8_t(bytes[at + i]);
  return value;
}

inline void set(std::string& bytes, std::size_t at, int width, std::uint32_t value) {
  // Bytes past the value's four are zero, so a wide field can be cleared.
  for (int i = 0; i < width; ++i) bytes[at + i] = i < 4 ? char(value >> (8 * i) & 0xFF) : '\0';
}

/// Where the end record starts in an archive without a comment.
inline std::size_t end_at(std::string_view bytes) { return bytes.size() - 22; }

/// Where the central directory starts, from the end record.
inline std::size_t directory_at(std::string_view bytes) { return get(bytes, end_at(bytes) + 16, 4); }

/// Where the n-th central header starts (names of the headers before it skipped).
inline std::size_t central_at(std::string_view bytes, int n) {
  std::size_t at = directory_at(bytes);
  for (int i = 0; i < n; ++i) at += 46 + get(bytes, at + 28, 2) + get(bytes, at + 30, 2) + get(bytes, at + 32, 2);
  return at;
}

}  // namespace ziptest
