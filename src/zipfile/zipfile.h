#pragma once

// Our own ZIP container: stored or raw-deflated members, always held whole in
// memory; no ZIP64, no encryption, no data descriptors on writing. zlib gives
// only deflate and CRC-32.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zipfile {

/// One archive member in memory.
struct Entry {
  std::string name;        // UTF-8, folders separated by "/"
  std::string data;        // uncompressed contents
  std::uint64_t time = 0;  // modification time in Unix seconds

  bool operator==(const Entry&) const = default;
};

/// What a reader accepts.
struct Limits {
  std::uint64_t files = 0;        // most central-directory records, folders included
  std::uint64_t file_bytes = 0;   // most uncompressed bytes of one member
  std::uint64_t total_bytes = 0;  // most uncompressed bytes of all members together
};

/// The save import's limits: 4096 records, 64 MiB a member, 256 MiB in all.
inline constexpr Limits save_import_limits{4096, 64ULL << 20, 256ULL << 20};

/// The members of the archive file in central-directory order, folders left out.
/// The first failure ends the reading; nothing partial is returned.
std::expected<std::vector<Entry>, std::string> read(const std::filesystem::path& path, const Limits& limits);

/// Writes the entries in order as one archive, built under "zip.partial" beside
/// the target and renamed into place. Names are written as given.
std::expected<void, std::string> write(const std::filesystem::path& path, const std::vector<Entry>& entries);

/// The archive's bytes read as `read` reads a file; `archive` is the archive
/// path as messages show it.
std::expected<std::vector<Entry>, std::string> parse(std::string_view bytes, const Limits& limits,
                                                     std::string_view archive);

/// The archive's bytes as `write` writes them.
std::expected<std::string, std::string> build(const std::vector<Entry>& entries);

/// The two 16-bit DOS fields to Unix seconds.
std::uint64_t unix_from_dos(std::uint16_t time, std::uint16_t date);

/// Unix seconds to the DOS (time, date) fields; before 1980 gives 1980-01-01
/// 00:00:00, years past 2107 are clamped to 2107.
std::pair<std::uint16_t, std::uint16_t> dos_from_unix(std::uint64_t secs);

/// The target with its extension replaced by "zip.partial".
std::filesystem::path partial_path(const std::filesystem::path& target);

/// Whether a member fits the 32-bit fields: its local header at `offset`, its
/// name, `stored` bytes stored for `size` bytes of data. No field may reach the
/// ZIP64 marker 0xFFFFFFFF.
bool entry_fits(std::uint64_t offset, std::uint64_t name_bytes, std::uint64_t stored, std::uint64_t size);

/// Whether a central directory at `offset` with `size` bytes fits the end record.
bool directory_fits(std::uint64_t offset, std::uint64_t size);

/// The most entries one archive holds: 0xFFFF in the count reads as ZIP64.
inline constexpr std::size_t max_entries = 65534;

}  // namespace zipfile
