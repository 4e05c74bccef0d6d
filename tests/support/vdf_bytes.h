#pragma once

// Hand-built binary KeyValues bytes, as Steam and other tools write them.

#include <cstdint>
#include <string>
#include <string_view>

namespace vdf_bytes {

/// The start of an entry: its type byte, then its key and a NUL.
inline std::string head(std::uint8_t type, std::string_view key) {
  return std::string(1, static_cast<char>(type)) + std::string(key) + '\0';
}

inline std::string text(std::string_view key, std::string_view value) {
  return head(1, key) + std::string(value) + '\0';
}

inline std::string int32(std::string_view key, std::uint32_t bits) {
  std::string out = head(2, key);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xff);
  return out;
}

/// A nested list: its head, the entries' bytes and the end byte.
inline std::string list(std::string_view key, std::string_view entries, char end = '\x08') {
  return head(0, key) + std::string(entries) + end;
}

}  // namespace vdf_bytes
