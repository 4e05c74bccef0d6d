#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "saves/copy.h"
#include "testkit.h"

namespace saves_test {

/// A fixed time for saves and backups: 2023-11-14 22:13:20 UTC.
inline constexpr std::uint64_t t0 = 1'700'000'000;

/// A save slot's folder name, as the game names it.
inline const std::string slot = "QZRV41729-SLOT";

/// The first 33 bytes of a PNG file: its signature and an IHDR chunk giving
/// these sides (8-bit RGBA; the checksum is not filled in).
inline std::string png_header(std::uint32_t width, std::uint32_t height) {
  auto big_endian = [](std::uint32_t value) {
    return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) + big_endian(13) + "IHDR" + big_endian(width) + big_endian(height) +
         std::string("\x08\x06\x00\x00\x00", 5) + std::string(4, '\0');
}

/// Writes a file, making its folders first.
inline void write(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  testkit::write_text(path, bytes);
}

/// Writes a file with the given modification time (seconds since 1970).
inline void write_dated(const std::filesystem::path& path, std::string_view bytes, std::uint64_t time = 0) {
  write(path, bytes);
  saves::set_mtime(path, time);
}

}  // namespace saves_test
