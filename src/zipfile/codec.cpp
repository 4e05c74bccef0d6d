// The container's bytes, both directions, with no file access.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

#include "platform/calendar.h"
#include "platform/utf8.h"
#include "zipfile/deflate.h"
#include "zipfile/parallel.h"
#include "zipfile/zipfile.h"

namespace zipfile {
namespace {

// Record signatures and the fixed header sizes of the local header, the central record and the end
// record.
constexpr std::uint32_t local_signature = 0x04034B50;
constexpr std::uint32_t central_signature = 0x02014B50;
constexpr std::uint32_t end_signature = 0x06054B50;
constexpr std::uint64_t local_fixed = 30;
constexpr std::uint64_t central_fixed = 46;
constexpr std::uint64_t end_fixed = 22;
constexpr std::uint64_t longest_comment = 65535;
// A 32-bit field holding this value means the real value lives in a ZIP64 record. Reading refuses
// such archives, and writing keeps every field below this value.
constexpr std::uint32_t zip64_marker = 0xFFFFFFFF;
// The margin kept below 4 GiB for a member's offset plus its stored bytes.
constexpr std::uint64_t member_bound = 0xFFFFEFFF;

// Little-endian reads with no bounds checks of their own; callers test with inside first.
std::uint16_t u16(std::string_view bytes, std::uint64_t at) {
  return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
}

std::uint32_t u32(std::string_view bytes, std::uint64_t at) {
  return std::uint32_t(u16(bytes, at)) | std::uint32_t(u16(bytes, at + 2)) << 16;
}

void put16(std::string& out, std::uint32_t value) {
  out.push_back(char(value & 0xFF));
  out.push_back(char((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// Whether `length` bytes at `at` lie inside a file of `size` bytes, without overflow.
bool inside(std::uint64_t at, std::uint64_t length, std::uint64_t size) { return at <= size && length <= size - at; }

std::string not_a_zip(std::string_view archive) {
  return fmt::format("{}: not a zip file (or a damaged one)", archive);
}
std::string zip64(std::string_view archive) { return fmt::format("{}: ZIP64 archives are not supported", archive); }

}  // namespace

// Month 0 or 13-15 is clamped into 1-12 and day 0 becomes 1, so a damaged stamp still gives a
// time.
std::uint64_t unix_from_dos(std::uint16_t time, std::uint16_t date) {
  const std::chrono::year year(1980 + (date >> 9));
  const std::chrono::month month(std::clamp((date >> 5) & 15U, 1U, 12U));
  const unsigned day = std::max(date & 31U, 1U);
  // A day past the month's end runs on into the next month.
  const std::chrono::sys_days first{year / month / 1};
  // Example: February 30 becomes the first of February plus 29 days, which lands on March 1 or 2
  // depending on the year.
  const auto days = std::uint64_t(first.time_since_epoch().count()) + day - 1;
  // Hours up to 31 and minutes up to 63 are used as they are, so out-of-range times spill into the
  // following day or hour.
  std::uint64_t hours = time >> 11, minutes = (time >> 5) & 63U, seconds = (time & 31U) * 2;
  return days * 86400 + hours * 3600 + minutes * 60 + seconds;
}

std::pair<std::uint16_t, std::uint16_t> dos_from_unix(std::uint64_t secs) {
  const platform::CivilDate civil = platform::civil_date(secs / 86400);
  // A time before 1980 cannot be stored and becomes midnight with date 0x0021, which is year 0,
  // month 1, day 1 in the fields above.
  if (civil.year < 1980) return {0, 0x0021};
  // Years past 2107 are clamped to 2107, the largest the 7-bit year field holds, while month, day
  // and time stay as computed.
  const std::uint64_t year = std::min<std::uint64_t>(civil.year, 2107);
  std::uint64_t of_day = secs % 86400;
  // Example: 13:45:31 gives 13*2048 + 45*32 + 15 = 28079; an odd second is rounded down.
  auto time = std::uint16_t(of_day / 3600 * 2048 + of_day % 3600 / 60 * 32 + of_day % 60 / 2);
  auto date = std::uint16_t((year - 1980) * 512 + civil.month * 32 + civil.day);
  return {time, date};
}

// Whether a member can be written without ZIP64. Its size must stay below the marker, and its
// offset plus stored bytes within member_bound. The check uses subtraction, so nothing overflows.
bool entry_fits(std::uint64_t offset, std::uint64_t name_bytes, std::uint64_t stored, std::uint64_t size) {
  if (size >= zip64_marker || offset > member_bound || stored > member_bound - offset) return false;
  // Where the next member (or the central directory) starts must not reach the marker either.
  return offset + stored + local_fixed + name_bytes < zip64_marker;
}

// Both the directory's offset and its size must fit below the marker in their 32-bit fields.
bool directory_fits(std::uint64_t offset, std::uint64_t size) { return offset < zip64_marker && size < zip64_marker; }

namespace {

// What the central directory says of one member.
struct Member {
  std::string name;
  std::string_view stored;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t data_size = 0;
  std::uint64_t time = 0;
};

// Reads the central record at `at` and moves `at` past it; `total` adds up the
// members' sizes against the limits. Nothing for a folder entry.
std::expected<std::optional<Member>, std::string> read_record(std::string_view bytes, std::uint64_t& at,
                                                              std::uint64_t& total, const Limits& limits,
                                                              std::string_view archive) {
  const std::uint64_t size = bytes.size();
  if (!inside(at, central_fixed, size) || u32(bytes, at) != central_signature)
    return std::unexpected(not_a_zip(archive));
  std::uint16_t flags = u16(bytes, at + 8);
  std::uint16_t method = u16(bytes, at + 10);
  std::uint16_t time = u16(bytes, at + 12);
  std::uint16_t date = u16(bytes, at + 14);
  std::uint32_t crc = u32(bytes, at + 16);
  std::uint32_t stored_size = u32(bytes, at + 20);
  std::uint32_t data_size = u32(bytes, at + 24);
  std::uint16_t name_length = u16(bytes, at + 28);
  std::uint16_t extra_length = u16(bytes, at + 30);
  std::uint16_t comment_length = u16(bytes, at + 32);
  std::uint32_t local = u32(bytes, at + 42);
  // The fixed fields were covered by the first test, but the name needs its own. The extra field
  // and comment are only skipped over, and the next record's signature test catches a position
  // past the end.
  if (!inside(at + central_fixed, name_length, size)) return std::unexpected(not_a_zip(archive));

  std::string name = platform::utf8_lossy(bytes.substr(at + central_fixed, name_length));
  // Backslashes become slashes, so folder names written with them also match the test below.
  std::replace(name.begin(), name.end(), '\\', '/');
  // at moves past the whole record before any refusal, so a skipped folder entry leaves it at the
  // next record.
  at += central_fixed + name_length + extra_length + comment_length;

  if (!name.empty() && name.back() == '/') return std::nullopt;
  if (flags & 1) return std::unexpected(fmt::format("{}: encrypted archives are not supported", name));
  if (stored_size == zip64_marker || data_size == zip64_marker) return std::unexpected(zip64(archive));
  if (data_size > limits.file_bytes) return std::unexpected(fmt::format("{}: too large for a save file", name));
  // total adds only the uncompressed sizes of files, since folder entries returned above.
  total += data_size;
  if (total > limits.total_bytes) return std::unexpected(fmt::format("{}: too large for a save archive", archive));

  if (!inside(local, local_fixed, size) || u32(bytes, local) != local_signature)
    return std::unexpected(not_a_zip(archive));
  // The data starts after the local header's own name and extra lengths, which may differ from
  // those in the central record.
  std::uint64_t start = std::uint64_t(local) + local_fixed + u16(bytes, local + 26) + u16(bytes, local + 28);
  if (!inside(start, stored_size, size)) return std::unexpected(not_a_zip(archive));
  if (method != 0 && method != 8)
    return std::unexpected(fmt::format("{}: compression method {} is not supported", name, method));
  return Member{std::move(name), bytes.substr(start, stored_size), method, crc, data_size, unix_from_dos(time, date)};
}

}  // namespace

std::expected<std::vector<Entry>, std::string> parse(std::string_view bytes, const Limits& limits,
                                                     std::string_view archive) {
  const std::uint64_t size = bytes.size();

  // The end record is searched for backwards, from the last place it fits down through at most a
  // full comment's length. Example: a 100-byte file is searched from 78 down to 0.
  std::uint64_t hi = size >= end_fixed ? size - end_fixed : 0;
  std::uint64_t lo = size >= end_fixed + longest_comment ? size - end_fixed - longest_comment : 0;
  std::optional<std::uint64_t> end;
  // Counting down with at-- > lo visits hi through lo inclusive without the unsigned index
  // wrapping below zero.
  for (std::uint64_t at = hi + 1; at-- > lo;) {
    if (inside(at, 4, size) && u32(bytes, at) == end_signature) {
      end = at;
      break;
    }
  }
  // The 20 bytes cover the fields read below, up to the directory offset at +16.
  if (!end || !inside(*end, 20, size)) return std::unexpected(not_a_zip(archive));

  std::uint16_t count = u16(bytes, *end + 10);
  std::uint32_t directory = u32(bytes, *end + 16);
  if (count == 0xFFFF || directory == zip64_marker) return std::unexpected(zip64(archive));
  if (count > limits.files) return std::unexpected(fmt::format("{}: too many files ({})", archive, count));

  // The members up to the first fault in the central directory.
  std::vector<Member> members;
  std::optional<std::string> failure;
  std::uint64_t total = 0;
  std::uint64_t at = directory;
  // A faulty record stops the walk, but its error is reported only after any errors of the members
  // before it.
  for (unsigned record = 0; record < count; ++record) {
    auto member = read_record(bytes, at, total, limits, archive);
    if (!member) {
      failure = std::move(member.error());
      break;
    }
    if (*member) members.push_back(std::move(**member));
  }

  // The members are unpacked on all cores; the first failure in directory
  // order is the one reported, as if they had been unpacked one by one.
  std::vector<std::optional<std::string>> errors(members.size());
  std::vector<Entry> entries(members.size());
  run_jobs(members.size(), [&](std::size_t i) {
    const Member& member = members[i];
    std::string data;
    if (member.method == 0) {
      data.assign(member.stored);
    } else {
      // The inflate cap is one byte over the file limit, so an oversized stream fails the size
      // check below. At the largest possible limit, adding one would wrap, so the limit is kept as
      // it is.
      std::uint64_t cap =
          limits.file_bytes == std::numeric_limits<std::uint64_t>::max() ? limits.file_bytes : limits.file_bytes + 1;
      auto inflated = inflate_raw(member.stored, member.data_size, cap);
      if (!inflated) {
        errors[i] = fmt::format("{}: {}", member.name, inflated.error());
        return;
      }
      data = std::move(*inflated);
    }
    // Stored members are checked too: both the size and the CRC must match the central record.
    if (data.size() != member.data_size || crc32(data) != member.crc) {
      errors[i] = fmt::format("{}: damaged (size or CRC mismatch)", member.name);
      return;
    }
    entries[i] = {member.name, std::move(data), member.time};
  });
  for (auto& error : errors) {
    if (error) return std::unexpected(std::move(*error));
  }
  if (failure) return std::unexpected(std::move(*failure));
  return entries;
}

std::expected<std::string, std::string> build(const std::vector<Entry>& entries) {
  // Members are compressed independently, on all cores; the bytes come out the same.
  std::vector<std::uint32_t> crcs(entries.size());
  std::vector<std::expected<std::string, std::string>> packed(entries.size());
  run_jobs_with<Deflater>(entries.size(), [&](Deflater& deflater, std::size_t i) {
    crcs[i] = crc32(entries[i].data);
    packed[i] = deflater.deflate(entries[i].data);
  });

  std::string local_part, central_part;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (entry.name.size() > 65535) return std::unexpected(fmt::format("{}: name too long", entry.name));
    const std::uint32_t crc = crcs[i];
    auto& deflated = packed[i];
    if (!deflated) return std::unexpected(deflated.error());
    // Deflate is used only if it strictly shrinks the data; otherwise the bytes are stored with
    // method 0.
    bool deflate = deflated->size() < entry.data.size();
    std::string_view stored = deflate ? std::string_view(*deflated) : std::string_view(entry.data);

    std::uint64_t offset = local_part.size();
    // offset is where this member's local header begins, and the central record points there.
    if (!entry_fits(offset, entry.name.size(), stored.size(), entry.data.size()))
      return std::unexpected(std::string("archive too large"));
    auto [time, date] = dos_from_unix(entry.time);

    put32(local_part, local_signature);
    put16(local_part, 20);
    put16(local_part, 0x0800);
    put16(local_part, deflate ? 8 : 0);
    put16(local_part, time);
    put16(local_part, date);
    put32(local_part, crc);
    put32(local_part, std::uint32_t(stored.size()));
    put32(local_part, std::uint32_t(entry.data.size()));
    put16(local_part, std::uint32_t(entry.name.size()));
    put16(local_part, 0);
    local_part += entry.name;
    local_part += stored;
    // The packed copy is freed as soon as it is written, so packed copies do not pile up beside
    // the growing archive.
    deflated->clear();
    deflated->shrink_to_fit();

    put32(central_part, central_signature);
    put16(central_part, 0x0314);
    put16(central_part, 20);
    put16(central_part, 0x0800);
    put16(central_part, deflate ? 8 : 0);
    put16(central_part, time);
    put16(central_part, date);
    put32(central_part, crc);
    put32(central_part, std::uint32_t(stored.size()));
    put32(central_part, std::uint32_t(entry.data.size()));
    put16(central_part, std::uint32_t(entry.name.size()));
    put16(central_part, 0);  // extra field
    put16(central_part, 0);  // comment
    put16(central_part, 0);  // disk
    put16(central_part, 0);  // internal attributes
    put32(central_part, 0x81A40000);
    put32(central_part, std::uint32_t(offset));
    central_part += entry.name;
  }
  // Checked after the loop, so too many entries are refused only once every member was packed.
  if (entries.size() > max_entries) return std::unexpected(std::string("too many files"));
  if (!directory_fits(local_part.size(), central_part.size())) return std::unexpected(std::string("archive too large"));

  // The local part becomes the start of the archive, and the central directory follows at offset
  // directory.
  std::string archive = std::move(local_part);
  std::uint64_t directory = archive.size();
  archive += central_part;
  put32(archive, end_signature);
  // Both disk numbers are zero for a single-volume archive, and the two entry counts are equal.
  put16(archive, 0);
  put16(archive, 0);
  put16(archive, std::uint32_t(entries.size()));
  put16(archive, std::uint32_t(entries.size()));
  put32(archive, std::uint32_t(central_part.size()));
  put32(archive, std::uint32_t(directory));
  // There is no archive comment, so the end record is the last 22 bytes and parse finds it at its
  // first position.
  put16(archive, 0);
  return archive;
}

}  // namespace zipfile
