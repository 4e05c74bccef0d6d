#pragma once

// TROPHY.TRP containers made in test code: a 64-byte header (magic, count,
// entry size) and a table of 64-byte entries, then the members' bytes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace trptest {

using Members = std::vector<std::pair<std::string, std::string>>;

inline void put_be(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i, value >>= 8) bytes[at + i] = char(value & 0xFF);
}

inline std::string trp(const Members& members, std::uint32_t entry_size = 64) {
  // An entry size below the 48 bytes each entry's fields take still leaves room
  // for the last entry's fields.
  std::string bytes(64 + members.size() * entry_size + (entry_size < 48 ? 48 - entry_size : 0), '\0');
  bytes.replace(0, 4, "\xDC\xA2\x4D\x00", 4);
  put_be(bytes, 16, members.size(), 4);
  put_be(bytes, 20, entry_size, 4);
  for (std::size_t i = 0; i < members.size(); ++i) {
    std::size_t at = 64 + i * entry_size;
    bytes.replace(at, std::min<std::size_t>(members[i].first.size(), 32), members[i].first.substr(0, 32));
    put_be(bytes, at + 32, bytes.size(), 8);
    put_be(bytes, at + 40, members[i].second.size(), 8);
    bytes += members[i].second;
  }
  return bytes;
}

/// One trophy element as the description files write it.
inline std::string trophy(const std::string& head, const std::string& name, const std::string& detail) {
  return "<trophy " + head + "><name>" + name + "</name><detail>" + detail + "</detail></trophy>\n";
}

}  // namespace trptest
