#include <sys/resource.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "zipfile/deflate.h"
#include "zipfile/zipfile.h"

namespace {

using zipfile::Entry;
using ziptest::central_at;
using ziptest::get;
using ziptest::set;

constexpr zipfile::Limits roomy{100000, 1ULL << 40, 1ULL << 40};
constexpr std::string_view archive_name = "/saves/in.zip";

std::string built(const std::vector<Entry>& entries) {
  auto bytes = zipfile::build(entries);
  EXPECT_TRUE(bytes.has_value()) << bytes.error();
  return bytes.value_or("");
}

std::string failure(std::string_view bytes, const zipfile::Limits& limits = roomy) {
  auto read = zipfile::parse(bytes, limits, archive_name);
  return read ? "(read)" : read.error();
}

TEST(ZipCodec, EntriesComeBackAsWritten) {
  std::vector<Entry> entries{
      {"QZRV41729DATA/PARAM.SFO", std::string(5000, 'a'), 1700000000},
      {"QZRV41729DATA/sub/ICON0.PNG", "\x89PNG\r\n\x1a\n", 1700000002},
      {"empty", "", 315532800},
      {"n\xC3\xA4me", std::string("nul\0inside", 10), 1700000004},
  };
  auto read = zipfile::parse(built(entries), roomy, archive_name);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, entries);
}

TEST(ZipCodec, LayoutAsWritten) {
  std::string data(1000, 'x');
  std::string bytes = built({{"a.txt", data, 0}, {"b", "12", 0}});
  // Local header of the deflated member.
  EXPECT_EQ(get(bytes, 0, 4), 0x04034B50U);
  EXPECT_EQ(get(bytes, 4, 2), 20U);
  EXPECT_EQ(get(bytes, 6, 2), 0x0800U);
  EXPECT_EQ(get(bytes, 8, 2), 8U);
  EXPECT_EQ(get(bytes, 10, 2), 0U);
  EXPECT_EQ(get(bytes, 12, 2), 0x0021U);
  EXPECT_EQ(get(bytes, 14, 4), crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  std::uint32_t stored = get(bytes, 18, 4);
  EXPECT_LT(stored, 1000U);
  EXPECT_EQ(get(bytes, 22, 4), 1000U);
  EXPECT_EQ(get(bytes, 26, 2), 5U);
  EXPECT_EQ(get(bytes, 28, 2), 0U);
  EXPECT_EQ(bytes.substr(30, 5), "a.txt");
  // The second member follows at once; "12" does not deflate shorter, so it is stored.
  std::size_t second = 30 + 5 + stored;
  EXPECT_EQ(get(bytes, second + 8, 2), 0U);
  EXPECT_EQ(bytes.substr(second + 30, 3), "b12");

  std::size_t central = ziptest::directory_at(bytes);
  EXPECT_EQ(central, second + 30 + 1 + 2);
  std::size_t b = central_at(bytes, 1);
  EXPECT_EQ(get(bytes, central, 4), 0x02014B50U);
  EXPECT_EQ(get(bytes, central + 4, 2), 0x0314U);
  EXPECT_EQ(get(bytes, central + 6, 2), 20U);
  EXPECT_EQ(get(bytes, central + 8, 2), 0x0800U);
  EXPECT_EQ(get(bytes, central + 20, 4), stored);
  EXPECT_EQ(get(bytes, central + 30, 6), 0U);  // extra, comment, disk
  EXPECT_EQ(get(bytes, central + 36, 2), 0U);
  EXPECT_EQ(get(bytes, central + 38, 4), 0x81A40000U);
  EXPECT_EQ(get(bytes, central + 42, 4), 0U);
  EXPECT_EQ(get(bytes, b + 42, 4), second);

  std::size_t end = ziptest::end_at(bytes);
  EXPECT_EQ(end, b + 46 + 1);
  EXPECT_EQ(get(bytes, end, 4), 0x06054B50U);
  EXPECT_EQ(get(bytes, end + 4, 4), 0U);
  EXPECT_EQ(get(bytes, end + 8, 2), 2U);
  EXPECT_EQ(get(bytes, end + 10, 2), 2U);
  EXPECT_EQ(get(bytes, end + 12, 4), end - central);
  EXPECT_EQ(get(bytes, end + 20, 2), 0U);
}

TEST(ZipCodec, EmptyDataAndEmptyList) {
  std::string bytes = built({{"e", "", 0}});
  EXPECT_EQ(get(bytes, 8, 2), 0U);   // stored
  EXPECT_EQ(get(bytes, 14, 4), 0U);  // CRC
  EXPECT_EQ(get(bytes, 18, 8), 0U);  // both sizes

  std::string none = built({});
  EXPECT_EQ(none, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  auto read = zipfile::parse(none, roomy, archive_name);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty());
}

TEST(ZipCodec, NameTooLong) {
  std::string name(65536, 'n');
  EXPECT_EQ(zipfile::build({{"ok", "", 0}, {name, "", 0}}).error(), name + ": name too long");
  EXPECT_TRUE(zipfile::build({{std::string(65535, 'n'), "", 0}}));
}

TEST(ZipCodec, TooManyFiles) {
  std::vector<Entry> entries(65535, Entry{"f", "", 0});
  EXPECT_EQ(zipfile::build(entries).error(), "too many files");
  // An earlier entry's failure is the one reported.
  entries[3].name.assign(70000, 'n');
  EXPECT_EQ(zipfile::build(entries).error(), entries[3].name + ": name too long");
  entries.resize(65534, Entry{"f", "", 0});
  entries[3].name = "f";
  auto bytes = zipfile::build(entries);
  ASSERT_TRUE(bytes);
  auto read = zipfile::parse(*bytes, roomy, archive_name);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->size(), 65534U);
}

// An archive's members are all compressed before any is written: the room each
// compression step asked for must not stay with a small member (65534 of them
// held 4 GiB).
TEST(ZipCodec, ACompressedMemberKeepsNoSpareRoom) {
  for (const std::string& data : {std::string(), std::string(200, 'a'), std::string("some text, once")}) {
    auto packed = zipfile::deflate_raw(data);
    ASSERT_TRUE(packed);
    EXPECT_LT(packed->capacity(), 1024U) << data;
  }
}

// One compressor serves the members of an archive one after another: each
// member comes out as if compressed alone, whatever came before it.
TEST(ZipCodec, AReusedCompressorStartsAfreshForEachMember) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i % 97) + " of the save\n";
  const std::string members[] = {text, "", text.substr(0, 300), std::string(100000, 'z'), "line 1 of the save\n", text};
  zipfile::Deflater deflater;
  for (const std::string& data : members) {
    auto packed = deflater.deflate(data);
    ASSERT_TRUE(packed) << packed.error();
    EXPECT_EQ(*packed, zipfile::deflate_raw(data).value()) << data.size();
    auto unpacked = zipfile::inflate_raw(*packed, data.size(), data.size() + 1);
    ASSERT_TRUE(unpacked) << unpacked.error();
    EXPECT_EQ(*unpacked, data);
  }
}

TEST(ZipCodec, WriterBoundOverNumbers) {
  constexpr std::uint64_t marker = 0xFFFFFFFF;
  struct Case {
    std::uint64_t offset, name, stored, size;
    bool fits;
  };
  const Case cases[] = {
      {0, 1, 0, 0, true},
      {0, 10, 0xFFFFEFFF, 0xFFFFEFFF, true},   // the old bound itself
      {0, 10, 0xFFFFF000, 0xFFFFF000, false},  // one past it
      {0xFFFFEFFF, 0, 0, 0, true},             // at the bound, nothing stored
      {0xFFFFF000, 0, 0, 0, false},
      {0xFFFFE000, 65535, 100, 100, false},  // header and name run past 4 GiB
      {0xFFFFE000, 4000, 100, 100, true},
      {0, 0, 10, marker - 1, true},
      {0, 0, 10, marker, false},  // the size would read as ZIP64
      {0, 0, 10, marker + 1, false},
      {0xFFFFEFFF - 30 - 5, 5, 0, 0, true},  // ends exactly below the marker
      {marker - 30 - 5, 5, 0, 0, false},     // the next offset would be the marker
  };
  for (const Case& c : cases)
    EXPECT_EQ(zipfile::entry_fits(c.offset, c.name, c.stored, c.size), c.fits)
        << c.offset << " " << c.name << " " << c.stored << " " << c.size;

  EXPECT_TRUE(zipfile::directory_fits(0, 0));
  EXPECT_TRUE(zipfile::directory_fits(marker - 1, marker - 1));
  EXPECT_FALSE(zipfile::directory_fits(marker, 0));
  EXPECT_FALSE(zipfile::directory_fits(0, marker));
  EXPECT_FALSE(zipfile::directory_fits(std::uint64_t(1) << 32, 0));
}

TEST(ZipCodec, DosTimes) {
  EXPECT_EQ(zipfile::dos_from_unix(0), std::make_pair(std::uint16_t(0), std::uint16_t(0x21)));
  EXPECT_EQ(zipfile::unix_from_dos(0, 0x21), 315532800U);
  EXPECT_EQ(zipfile::unix_from_dos(0, 0), 315532800U);  // month 0 and day 0 read as 1
  // 2024-02-29 13:45:31 is written with 30 seconds.
  auto [time, date] = zipfile::dos_from_unix(1709214331);
  EXPECT_EQ(time, 13 * 2048 + 45 * 32 + 15);
  EXPECT_EQ(date, (2024 - 1980) * 512 + 2 * 32 + 29);
  EXPECT_EQ(zipfile::unix_from_dos(time, date), 1709214330U);
  // 2200-07-04 10:20:30 keeps month, day and time of day with the year 2107.
  auto [t2200, d2200] = zipfile::dos_from_unix(7274053230);
  EXPECT_EQ(d2200, 127 * 512 + 7 * 32 + 4);
  EXPECT_EQ(t2200, 10 * 2048 + 20 * 32 + 15);
  EXPECT_EQ(zipfile::dos_from_unix(315532799), std::make_pair(std::uint16_t(0), std::uint16_t(0x21)));
  // Month 13 reads as December; day 31 of February runs on into March.
  EXPECT_EQ(zipfile::unix_from_dos(0, (1 << 9) | (13 << 5) | 1), 376012800U);  // 1981-12-01
  EXPECT_EQ(zipfile::unix_from_dos(0, (1 << 9) | (2 << 5) | 31), 352425600U);  // 1981-03-03
  // Fields are not clamped: hour 31, minute 63, second 62.
  EXPECT_EQ(zipfile::unix_from_dos(0xFFFF, 0x21), 315532800U + 31 * 3600 + 63 * 60 + 62);
  // The last year.
  EXPECT_EQ(zipfile::unix_from_dos(0, (127 << 9) | (12 << 5) | 31), 4354732800U);
}

constexpr std::uint16_t dos_date(unsigned year, unsigned month, unsigned day) {
  return std::uint16_t((year - 1980) << 9 | month << 5 | day);
}

constexpr std::uint16_t dos_time(unsigned hour, unsigned minute, unsigned second) {
  return std::uint16_t(hour << 11 | minute << 5 | second / 2);
}

TEST(ZipCodec, DosDatesAtCalendarEdges) {
  struct Case {
    std::uint64_t secs;
    std::uint16_t time;
    std::uint16_t date;
  };
  const Case cases[] = {
      {315532800, 0, dos_date(1980, 1, 1)},  // the first DOS second
      {318211199, dos_time(23, 59, 59), dos_date(1980, 1, 31)},
      {320673600, dos_time(12, 0, 0), dos_date(1980, 2, 29)},
      {320716800, 0, dos_date(1980, 3, 1)},
      {951782400, 0, dos_date(2000, 2, 29)},  // divisible by 400: a leap year
      {4107542399, dos_time(23, 59, 59), dos_date(2100, 2, 28)},
      {4107542400, 0, dos_date(2100, 3, 1)},                       // divisible by 100 only: no 29 February
      {4354819199, dos_time(23, 59, 59), dos_date(2107, 12, 31)},  // the last DOS second
      // Later years keep their month and day under the year 2107, even a 29 February.
      {4354819200, 0, dos_date(2107, 1, 1)},
      {4359940201, dos_time(6, 30, 1), dos_date(2107, 2, 29)},    // 2108-02-29
      {1200125206923, dos_time(1, 2, 3), dos_date(2107, 6, 15)},  // 40000-06-15
      {UINT64_MAX, dos_time(7, 0, 15), dos_date(2107, 11, 9)},    // in the year 584554051223
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zipfile::dos_from_unix(c.secs), std::make_pair(c.time, c.date)) << c.secs;
    // Inside the DOS years the fields read back as the second rounded down to even.
    if (c.secs < 4354819200) {
      EXPECT_EQ(zipfile::unix_from_dos(c.time, c.date), c.secs - c.secs % 2) << c.secs;
    }
  }

  // A day past the month's end runs on into the next month.
  EXPECT_EQ(zipfile::unix_from_dos(0, dos_date(1980, 4, 31)), 325987200U);   // 1980-05-01
  EXPECT_EQ(zipfile::unix_from_dos(0, dos_date(2000, 2, 30)), 951868800U);   // 2000-03-01
  EXPECT_EQ(zipfile::unix_from_dos(0, dos_date(2100, 2, 29)), 4107542400U);  // 2100-03-01
  EXPECT_EQ(zipfile::unix_from_dos(0, dos_date(2107, 2, 29)), 4328380800U);  // 2107-03-01
  // Every bit set: 2107, month 15 read as December, day 31, 31:63:62.
  EXPECT_EQ(zipfile::unix_from_dos(0xFFFF, 0xFFFF), 4354848242U);
}

// One stored member "f" holding "hello", for damaging.
std::string small() { return built({{"f", "hello", 0}}); }

TEST(ZipCodec, MalformedArchives) {
  const std::string bad = std::string(archive_name) + ": not a zip file (or a damaged one)";
  const std::string zip64 = std::string(archive_name) + ": ZIP64 archives are not supported";
  std::string ok = small();
  std::size_t central = central_at(ok, 0);
  std::size_t end = ziptest::end_at(ok);
  auto patched = [&](std::size_t at, int width, std::uint32_t value) {
    std::string bytes = ok;
    set(bytes, at, width, value);
    return bytes;
  };
  struct Case {
    std::string name, bytes, error;
  };
  const std::vector<Case> cases{
      {"empty file", "", bad},
      {"only the signature", std::string("PK\x05\x06", 4), bad},
      {"end record cut to 19 bytes", ok.substr(0, ok.size() - 3), bad},
      {"comment of 65,536 bytes", ok + std::string(65536, 'c'), bad},
      {"count 0xFFFF", patched(end + 10, 2, 0xFFFF), zip64},
      {"offset 0xFFFFFFFF", patched(end + 16, 4, 0xFFFFFFFF), zip64},
      {"directory past the end", patched(end + 16, 4, std::uint32_t(ok.size())), bad},
      {"bad central signature", patched(central, 1, 'X'), bad},
      {"name past the end", patched(central + 28, 2, 60000), bad},
      {"compressed size 0xFFFFFFFF", patched(central + 20, 4, 0xFFFFFFFF), zip64},
      {"size 0xFFFFFFFF", patched(central + 24, 4, 0xFFFFFFFF), zip64},
      {"bad local signature", patched(0, 1, 'X'), bad},
      {"local header past the end", patched(central + 42, 4, std::uint32_t(ok.size() - 10)), bad},
      {"local extra past the end", patched(28, 2, 0xFFFF), bad},
      {"data past the end", patched(central + 20, 4, 0x10000), bad},
      {"method 12", patched(central + 10, 2, 12), "f: compression method 12 is not supported"},
      {"method 14", patched(central + 10, 2, 14), "f: compression method 14 is not supported"},
      {"encrypted, before its size",
       [&] {
         std::string bytes = patched(central + 8, 2, 1);
         set(bytes, central + 24, 4, 0xFFFFFFFF);
         return bytes;
       }(),
       "f: encrypted archives are not supported"},
      {"CRC differs", patched(central + 16, 4, 1), "f: damaged (size or CRC mismatch)"},
      {"size differs", patched(central + 24, 4, 4), "f: damaged (size or CRC mismatch)"},
      {"deflate garbage", patched(central + 10, 2, 8), "f: invalid stored block lengths"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.bytes), c.error) << c.name;
}

// Members are unpacked side by side; the failure read is still the first one
// in directory order, whether it is found unpacking a member or in the headers.
TEST(ZipCodec, FirstFailureInDirectoryOrderAmongManyMembers) {
  std::vector<Entry> entries;
  for (int i = 0; i < 64; ++i)
    entries.push_back({"m" + std::to_string(i), std::string(3000 + i, char('a' + i % 26)), 315532800});
  const std::string ok = built(entries);
  auto read = zipfile::parse(ok, roomy, archive_name);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, entries);

  auto damaged = [&](std::initializer_list<int> members) {
    std::string bytes = ok;
    for (int n : members) set(bytes, central_at(bytes, n) + 16, 4, 1);  // the CRC
    return bytes;
  };
  EXPECT_EQ(failure(damaged({50, 7, 30})), "m7: damaged (size or CRC mismatch)");
  EXPECT_EQ(failure(damaged({63})), "m63: damaged (size or CRC mismatch)");

  std::string later_header = damaged({40});
  set(later_header, central_at(later_header, 45) + 10, 2, 12);
  EXPECT_EQ(failure(later_header), "m40: damaged (size or CRC mismatch)");
  std::string earlier_header = damaged({40});
  set(earlier_header, central_at(earlier_header, 20) + 10, 2, 12);
  EXPECT_EQ(failure(earlier_header), "m20: compression method 12 is not supported");
}

TEST(ZipCodec, EndRecordSearch) {
  std::string ok = small();
  // A comment of the longest length is searched past.
  std::string commented = ok;
  set(commented, ziptest::end_at(ok) + 20, 2, 65535);
  commented += std::string(65535, 'c');
  auto read = zipfile::parse(commented, roomy, archive_name);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->at(0).data, "hello");
  // The last signature wins (one inside the comment looks like an empty archive).
  std::string shadowed = ok + std::string("PK\x05\x06", 4) + std::string(18, '\0');
  read = zipfile::parse(shadowed, roomy, archive_name);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty());
}

TEST(ZipCodec, NamesAndFolders) {
  std::string bytes = built({{"dir/", "", 0},
                             {"dir\\", "", 0},
                             {"a\\b.txt", "x", 0},
                             {"", "empty name", 0},
                             {"bad\xFF", "y", 0},
                             {"encrypted/", "", 0}});
  // A folder record is skipped before any other check.
  set(bytes, central_at(bytes, 5) + 8, 2, 1);
  auto read = zipfile::parse(bytes, roomy, archive_name);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 3U);
  EXPECT_EQ((*read)[0].name, "a/b.txt");
  EXPECT_EQ((*read)[1].name, "");
  EXPECT_EQ((*read)[1].data, "empty name");
  EXPECT_EQ((*read)[2].name, "bad\xEF\xBF\xBD");
}

TEST(ZipCodec, DataDescriptorMember) {
  std::string bytes = small();
  // Local sizes and CRC zero, flag bit 3: only the central directory counts.
  set(bytes, 6, 2, 0x0808);
  set(bytes, 14, 12, 0);
  set(bytes, central_at(bytes, 0) + 8, 2, 0x0808);
  auto read = zipfile::parse(bytes, roomy, archive_name);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->at(0).data, "hello");
}

TEST(ZipCodec, SaveImportLimits) {
  const auto& limits = zipfile::save_import_limits;
  EXPECT_EQ(limits.files, 4096U);
  EXPECT_EQ(limits.file_bytes, 67108864U);
  EXPECT_EQ(limits.total_bytes, 268435456U);

  std::vector<Entry> many(4097, Entry{"f", "", 0});
  EXPECT_EQ(failure(built(many), limits), std::string(archive_name) + ": too many files (4097)");
  many.resize(4096);
  EXPECT_TRUE(zipfile::parse(built(many), limits, archive_name));

  std::string big = built({{"big", std::string(67108864, '\0'), 0}});
  EXPECT_TRUE(zipfile::parse(big, limits, archive_name));
  set(big, central_at(big, 0) + 24, 4, 67108865);
  EXPECT_EQ(failure(big, limits), "big: too large for a save file");

  // Four records of 64 MiB (all pointing at one local member) and one byte more.
  std::string four = built({{"big", std::string(67108864, '\0'), 0}, {"one", "1", 0}});
  std::size_t first = central_at(four, 0), second = central_at(four, 1);
  std::string record = four.substr(first, second - first);
  std::string directory = record + record + record + record + four.substr(second, ziptest::end_at(four) - second);
  std::string total = four.substr(0, first) + directory + four.substr(ziptest::end_at(four));
  set(total, ziptest::end_at(total) + 8, 2, 5);
  set(total, ziptest::end_at(total) + 10, 2, 5);
  set(total, ziptest::end_at(total) + 12, 4, std::uint32_t(directory.size()));
  EXPECT_EQ(failure(total, limits), std::string(archive_name) + ": too large for a save archive");
}

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Raw deflate of `size` zero bytes, made piece by piece.
std::string deflated_zeros(std::uint64_t size) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string zeros(1 << 20, '\0'), out, piece(1 << 16, '\0');
  for (std::uint64_t left = size;;) {
    std::size_t now = std::size_t(std::min<std::uint64_t>(left, zeros.size()));
    left -= now;
    stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
    stream.avail_in = uInt(now);
    int code;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(piece.data());
      stream.avail_out = uInt(piece.size());
      code = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.append(piece.data(), piece.size() - stream.avail_out);
    } while (stream.avail_out == 0);
    if (left == 0 && code == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  return out;
}

TEST(ZipCodec, UnderstatedSizeFailsInBoundedMemory) {
  // A member that declares 100 bytes and inflates to 1 GiB.
  std::string bytes = built({{"bomb", std::string(100, '\0'), 0}});
  std::size_t central = central_at(bytes, 0);
  std::string bomb = deflated_zeros(1ULL << 30);
  std::string local = bytes.substr(0, 30 + 4);
  set(local, 8, 2, 8);
  set(local, 18, 4, std::uint32_t(bomb.size()));
  std::string record = bytes.substr(central, ziptest::end_at(bytes) - central);
  set(record, 10, 2, 8);
  set(record, 20, 4, std::uint32_t(bomb.size()));
  std::string end = bytes.substr(ziptest::end_at(bytes));
  set(end, 16, 4, std::uint32_t(local.size() + bomb.size()));
  std::string archive = local + bomb + record + end;

  long before = peak_kib();
  EXPECT_EQ(failure(archive, zipfile::save_import_limits), "bomb: damaged (size or CRC mismatch)");
  EXPECT_LT(peak_kib() - before, 512L * 1024);  // far below the 1 GiB it claims to hold
}

}  // namespace
