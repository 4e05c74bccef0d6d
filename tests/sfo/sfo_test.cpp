/*
 * Tests the reader and writer for the binary PSF parameter format and its text form, using
 * hand-built byte strings to probe edge cases. le16, le32, header and record build little-endian
 * files: a 20-byte header (magic, version, key table offset, data table offset, count) followed by
 * one 16-byte index record per entry. These tests feed the files to psf_parse and sfo_values and
 * compare them with psf_write output. Later tests cover reading files under the size bound,
 * agreement with an external Python reader and writer, and the PFD name list and path-component
 * checks.
 */
#include "sfo/sfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/json.h"
#include "fixtures.h"
#include "testkit.h"

namespace {

using sfo::PsfEntry;

// Only the low 16 bits of v are written, low byte first; higher bits are dropped, so 16-bit record
// fields such as the key offset take values up to 0xffff.
void le16(std::string& out, std::uint32_t v) {
  out.push_back(char(v & 0xff));
  out.push_back(char(v >> 8 & 0xff));
}

// Low half first, so 0x101 becomes the bytes 01 01 00 00.
void le32(std::string& out, std::uint32_t v) {
  le16(out, v & 0xffff);
  le16(out, v >> 16);
}

// Magic plus four 32-bit fields make 20 bytes, which is why an empty table sits at offset 20 and
// records start there.
std::string header(std::uint32_t key_table, std::uint32_t data_table, std::uint32_t count) {
  std::string out("\0PSF", 4);
  le32(out, 0x101);
  le32(out, key_table);
  le32(out, data_table);
  le32(out, count);
  return out;
}

// Two 16-bit and three 32-bit fields give the 16-byte record size behind every 20 + 16 * n offset
// below.
std::string record(std::uint32_t key_off, std::uint32_t format, std::uint32_t len, std::uint32_t max,
                   std::uint32_t data_off) {
  std::string out;
  le16(out, key_off);
  le16(out, format);
  le32(out, len);
  le32(out, max);
  le32(out, data_off);
  return out;
}

// One entry "K" = "ab" with the given data length and maximum length.
std::string one_entry(std::uint32_t len, std::uint32_t max, std::size_t data_bytes) {
  // Key table at 36 (20 + 16 for one record), data at 40, after the 4-byte key area "K\0\0\0";
  // with data_bytes 4 the file is 44 bytes long.
  std::string out = header(36, 40, 1) + record(0, sfo::psf_utf8, len, max, 0);
  out += std::string("K\0\0\0", 4);
  out += std::string(data_bytes, 'a');
  return out;
}

TEST(Sfo, BinaryReaderRejectsMalformedFilesWhole) {
  // A header claiming 1000 entries, followed by only 512 records that all name
  // the key "X" right after them; records 513 and later do not exist.
  const std::uint32_t tables = 20 + 16 * 512;
  // tables = 20 + 16 * 512 = 8212; the header claims 1000 records, but only 512 whole records come
  // before the 2-byte key at offset 8212.
  std::string thousand = header(tables, tables, 1000);
  for (int i = 0; i < 512; ++i) thousand += record(0, sfo::psf_raw, 0, 0, 0);
  thousand += std::string("X\0", 2);

  struct Case {
    const char* name;
    std::string bytes;
    // The expected entry count when psf_parse succeeds.
    std::optional<std::size_t> entries;  // nullopt: not binary
  };
  const std::vector<Case> cases = {
      {"19 bytes with the magic", header(20, 20, 0).substr(0, 19), std::nullopt},
      {"wrong magic", std::string("\0PSG", 4) + header(20, 20, 0).substr(4), std::nullopt},
      {"zero entries", header(20, 20, 0), 0},
      {"one well-formed entry", one_entry(2, 4, 4), 1},
      {"index record past the end", header(20, 20, 1) + record(0, 0, 0, 0, 0).substr(0, 15), std::nullopt},
      {"key start at the end", header(36, 36, 1) + record(0, 0, 0, 0, 0), std::nullopt},
      {"key without its NUL", header(36, 40, 1) + record(0, 0, 0, 0, 0) + "KEYS", std::nullopt},
      {"data one byte past the end", one_entry(5, 5, 4), std::nullopt},
      {"data ending exactly at the end", one_entry(4, 4, 4), 1},
      {"huge offsets do not wrap", header(0xffffffff, 0xffffffff, 1) + record(0xffff, 0, 0xffffffff, 0, 0xffffffff),
       std::nullopt},
      {"1000 entries, 512 read", thousand, 512},
  };
  for (const Case& c : cases) {
    const auto parsed = sfo::psf_parse(c.bytes);
    // Whether a parse succeeded is checked before the count, so a failed case never reaches the
    // dereference.
    ASSERT_EQ(parsed.has_value(), c.entries.has_value()) << c.name;
    if (parsed) {
      EXPECT_EQ(parsed->size(), *c.entries) << c.name;
    }
  }
}

TEST(Sfo, BinaryReaderKeepsStoredFieldsAndRaisesMaxLength) {
  // Length 3 over a stored maximum of 1: the maximum is raised to the length, and the data is the
  // first 3 of the 4 bytes present.
  const auto parsed = sfo::psf_parse(one_entry(3, 1, 4));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 1u);
  EXPECT_EQ((*parsed)[0], (PsfEntry{"K", sfo::psf_utf8, "aaa", 3}));
  // Written back, the area is the raised length.
  const auto again = sfo::psf_parse(sfo::psf_write(*parsed));
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[0].max_len, 3u);

  // A damaged maximum length reaches no further than the file's end, so
  // writing the entry back does not pad it out to gigabytes.
  const auto huge = sfo::psf_parse(one_entry(2, 0xffffffff, 4));
  ASSERT_TRUE(huge);
  EXPECT_EQ((*huge)[0].max_len, 4u);
  EXPECT_LT(sfo::psf_write(*huge).size(), 100u);

  // Invalid UTF-8 in a key is replaced, not rejected.
  std::string bad = header(36, 40, 1) + record(0, 0, 0, 0, 0) +
                    std::string(
                        "\xff"
                        "A\0\0",
                        4);
  // The key's first byte is not valid UTF-8; the expected key starts with the UTF-8 encoding of
  // U+FFFD.
  const auto replaced = sfo::psf_parse(bad);
  ASSERT_TRUE(replaced);
  EXPECT_EQ((*replaced)[0].key,
            "\xef\xbf\xbd"
            "A");
}

TEST(Sfo, RecordsRepeatingTheSameBytesAreBoundedByTheFileSize) {
  // 512 records naming one key and one 64 KiB data area: 73 KiB of file that
  // would decode to 32 MiB and be written back as much.
  constexpr std::uint32_t area = 64 * 1024;
  // Key table right after 512 records at 8212; the data table starts 4 bytes later, after
  // "K\0\0\0".
  constexpr std::uint32_t tables = 20 + 16 * 512;
  auto crafted = [&](std::uint32_t len) {
    std::string out = header(tables, tables + 4, 512);
    for (int i = 0; i < 512; ++i) out += record(0, sfo::psf_raw, len, len, 0);
    return out + std::string("K\0\0\0", 4) + std::string(area, 'd');
  };
  // 512 records of 64 KiB each would decode to 32 MiB from a file of about 73 KiB, so the whole
  // parse is refused.
  EXPECT_EQ(sfo::psf_parse(crafted(area)), std::nullopt);
  // The same bytes yield no "K" value through sfo_values either.
  EXPECT_EQ(sfo::sfo_values(crafted(area)).count("K"), 0u);

  // Records sharing a few bytes stay within the bound and are read.
  const auto shared = sfo::psf_parse(crafted(4));
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->size(), 512u);

  // 512 entries of their own, each with a long key and value, are read whole.
  std::vector<PsfEntry> many;
  // Each key is 108 bytes plus a NUL, 512 * 109 = 55808 bytes in all, so every key offset fits in
  // 16 bits.
  for (int i = 0; i < 512; ++i)
    many.push_back(
        PsfEntry::str_entry(fmt::format("KEY_{:03}_{}", i, std::string(100, 'K')), std::string(200, 'v'), 256));
  const auto parsed = sfo::psf_parse(sfo::psf_write(many));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, many);
}

TEST(Sfo, WriterSortsByKeyBytesAndSizesTables) {
  const std::vector<PsfEntry> given = {
      PsfEntry::str_entry("TITLE", "t", 8),
      PsfEntry::int_entry("ACCOUNT_ID", 7),
      PsfEntry::int_entry("*SAVE.DAT", 1),
  };
  const auto copy = given;
  const auto parsed = sfo::psf_parse(sfo::psf_write(given));
  // The input vector is left unchanged; the writer sorts its own copy.
  EXPECT_EQ(given, copy);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 3u);
  // '*' sorts before upper-case letters in byte order, so "*SAVE.DAT" comes first.
  EXPECT_EQ((*parsed)[0].key, "*SAVE.DAT");
  EXPECT_EQ((*parsed)[1].key, "ACCOUNT_ID");
  EXPECT_EQ((*parsed)[2].key, "TITLE");

  // "TITLE" and "DETAIL": keys "DETAIL\0TITLE\0" (13 bytes) padded to 16.
  const std::string two = sfo::psf_write({PsfEntry::str_entry("TITLE", "x", 4), PsfEntry::str_entry("DETAIL", "y", 4)});
  // 20-byte header + 2 records * 16 = 52.
  EXPECT_EQ(two.substr(8, 4), std::string("\x34\0\0\0", 4));   // key table at 52
  // 52 + 13 key bytes rounded up to 16 = 68; the two 4-byte data areas then make the file 76 bytes
  // long.
  EXPECT_EQ(two.substr(12, 4), std::string("\x44\0\0\0", 4));  // data table at 68
  EXPECT_EQ(two.substr(52, 16), std::string("DETAIL\0TITLE\0\0\0\0", 16));
  EXPECT_EQ(two.size(), 68u + 8u);

  const std::string empty = sfo::psf_write({});
  // With no entries both tables start right after the header, at 20.
  EXPECT_EQ(empty, header(20, 20, 0));

  // Equal keys are both written in the given order; the reader keeps the later value.
  const std::string twice =
      sfo::psf_write({PsfEntry::str_entry("TITLE", "first", 8), PsfEntry::str_entry("TITLE", "second", 8)});
  EXPECT_EQ(sfo::psf_parse(twice)->size(), 2u);
  EXPECT_EQ(sfo::sfo_values(twice).at("TITLE"), "second");
}

TEST(Sfo, WriterLeavesOutKeysBeyondTheSixteenBitOffset) {
  std::vector<PsfEntry> many;
  // Each key is 4 digits + 296 'K' = 300 bytes, 301 with its NUL, so key i starts at i * 301; from
  // i = 218 (65618) that start no longer fits in 16 bits.
  for (int i = 0; i < 300; ++i) {
    std::string key = std::to_string(1000 + i);
    many.push_back(PsfEntry::int_entry(key + std::string(296, 'K'), 1));
  }
  const auto parsed = sfo::psf_parse(sfo::psf_write(many));
  ASSERT_TRUE(parsed);
  // Every key that was written survives whole; the writer never shortens one.
  for (const PsfEntry& entry : *parsed) EXPECT_EQ(entry.key.size(), 300u);
  EXPECT_LT(parsed->size(), 300u);
}

TEST(Sfo, RoundTripKeepsEveryEntry) {
  const std::vector<PsfEntry> entries = {
      PsfEntry::int_entry("*FILE1", 0),
      PsfEntry::int_entry("ATTRIBUTE", 0x01020304),
      PsfEntry{"PARAMS", sfo::psf_raw, std::string("\0\1\2\3\xff", 5), 16},
      PsfEntry{"ODD", 0x1234, "zz", 2},
      PsfEntry::str_entry("SUB_TITLE", "Capítulo 2", 128),
  };
  const auto parsed = sfo::psf_parse(sfo::psf_write(entries));
  ASSERT_TRUE(parsed);
  std::vector<PsfEntry> sorted = entries;
  // The writer orders by key bytes, and a stable sort keeps the given order for equal keys, so the
  // two orders can be compared directly.
  std::stable_sort(sorted.begin(), sorted.end(), [](const PsfEntry& a, const PsfEntry& b) { return a.key < b.key; });
  EXPECT_EQ(*parsed, sorted);
  // Writing the parsed entries reproduces the exact bytes, unknown format 0x1234 and raw bytes
  // included.
  EXPECT_EQ(sfo::psf_write(*parsed), sfo::psf_write(entries));
}

TEST(Sfo, EntryValuesAsText) {
  // A 4-byte u32 is shown as decimal text.
  EXPECT_EQ((PsfEntry{"N", sfo::psf_u32, std::string("\1\0\0\0", 4), 4}).as_string(), "1");
  // With only 3 bytes it is not treated as a number; the bytes come back as they are.
  EXPECT_EQ((PsfEntry{"N", sfo::psf_u32, std::string("\1\0\0", 3), 4}).as_string(), std::string("\1", 1));
  // Trailing NUL padding of a UTF-8 value is dropped.
  EXPECT_EQ((PsfEntry{"T", sfo::psf_utf8, std::string("words\0\0\0", 8), 8}).as_string(), "words");
  // Raw data is shown as text with invalid bytes replaced by U+FFFD.
  EXPECT_EQ((PsfEntry{"T", sfo::psf_raw, "a\xff", 2}).as_string(), "a\xef\xbf\xbd");

  PsfEntry cut{"T", sfo::psf_utf8, "", 4};
  cut.set_str("ééé");  // three two-byte characters; 3 bytes would split the second
  // The maximum of 4 must hold the value and its NUL: one "é" (2 bytes) + NUL = 3 fits, two would
  // need 5.
  EXPECT_EQ(cut.data, std::string("é\0", 3));
  PsfEntry zero{"T", sfo::psf_utf8, "old", 0};
  zero.set_str("text");
  // A zero maximum leaves only the terminating NUL.
  EXPECT_EQ(zero.data, std::string("\0", 1));
  // The value is cut so the data never exceeds its 128-byte maximum.
  EXPECT_EQ(PsfEntry::str_entry("T", std::string(200, 'x'), 128).data.size(), 128u);
}

TEST(Sfo, TextFormReadsKeyLinesAndContinuations) {
  struct Case {
    const char* text;
    sfo::SfoMap expected;
  };
  // A line starting with an upper-case key and '=' opens a value; other lines continue the current
  // value, lines before the first key are dropped, CR before LF is removed, and the final newline
  // is trimmed; a later duplicate key wins.
  const std::vector<Case> cases = {
      {"TITLE=a\nSUB_TITLE=b=c\n", {{"SUB_TITLE", "b=c"}, {"TITLE", "a"}}},
      {"TITLE=a\r\nDETAIL=x\r\n", {{"DETAIL", "x"}, {"TITLE", "a"}}},
      {"junk\nTITLE=a\nsecond line\n=eq\nlower=case\n", {{"TITLE", "a\nsecond line\n=eq\nlower=case"}}},
      {"DETAIL=one\n\ntwo\n", {{"DETAIL", "one\n\ntwo"}}},
      {"TITLE=a\n\n", {{"TITLE", "a\n"}}},
      {"TITLE=a\nTITLE=b", {{"TITLE", "b"}}},
      {"A B=1\n", {}},
      {"", {}},
      {"TITLE=\xff", {{"TITLE", "\xef\xbf\xbd"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(sfo::sfo_values(c.text), c.expected) << c.text;

  // 19 bytes beginning with the magic are read as text.
  EXPECT_EQ(sfo::sfo_values(header(20, 20, 0).substr(0, 19)).size(), 0u);
  // The port's own layout reads back field by field, a two-line detail included.
  const std::string port = sfo::port_sfo_text({"Title", "Sub", "line 1\nline 2", 3, "p"});
  EXPECT_EQ(port, "TITLE=Title\nSUB_TITLE=Sub\nDETAIL=line 1\nline 2\nATTRIBUTE=3\nLIST_PARAM=p\n");
  EXPECT_EQ(sfo::sfo_values(port), (sfo::SfoMap{{"ATTRIBUTE", "3"},
                                                {"DETAIL", "line 1\nline 2"},
                                                {"LIST_PARAM", "p"},
                                                {"SUB_TITLE", "Sub"},
                                                {"TITLE", "Title"}}));
}

// Gives each test a sandbox directory for the files it writes.
class SfoFiles : public testkit::SandboxTest {};

TEST_F(SfoFiles, ReadSfoReadsBothFormsAndAnswersNothingForMissingFiles) {
  const auto dir = sandbox.root();
  const sfo::SfoMap values = {{"APP_VER", "01.03"}, {"TITLE", "quORVANE 2"}, {"TITLE_ID", "QZRV41729"}};
  testkit::write_text(dir / "binary.sfo", testkit::write_sfo(values));
  testkit::write_text(dir / "text.sfo", testkit::write_sfo(values, testkit::SfoForm::text));
  EXPECT_TRUE(sfo::psf_parse(testkit::read_text(dir / "binary.sfo")));
  EXPECT_EQ(sfo::read_sfo(dir / "binary.sfo"), values);
  EXPECT_EQ(sfo::read_sfo(dir / "text.sfo"), values);
  EXPECT_EQ(sfo::read_sfo(dir / "missing.sfo"), std::nullopt);
  // A directory is treated like a missing file.
  EXPECT_EQ(sfo::read_sfo(dir), std::nullopt);

  // A parameter file is read up to its size bound, and not past it.
  std::string large = "TITLE=big\nX=" + std::string(sfo::param_file_max_bytes - 12, 'x');
  testkit::write_text(dir / "large.sfo", large);
  const auto read = sfo::read_sfo(dir / "large.sfo");
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->at("TITLE") == "big");
  testkit::write_text(dir / "large.sfo", large + "x");
  EXPECT_EQ(sfo::read_sfo(dir / "large.sfo"), std::nullopt);
  // The PFD list is one line plus param_file_max_bytes newlines, so it is over the bound and
  // previous_port_pfd gives nothing.
  testkit::write_text(dir / "PARAM.PFD", "SAVE.DAT\n" + std::string(sfo::param_file_max_bytes, '\n'));
  EXPECT_EQ(sfo::previous_port_pfd(dir), std::nullopt);
}

TEST_F(SfoFiles, IndependentReaderAgreesWithTheWrittenLayout) {
  const auto file = sandbox.root() / "written.sfo";
  testkit::write_text(file, sfo::psf_write({
                                PsfEntry::str_entry("TITLE", "Olá", 8),
                                PsfEntry::int_entry("ATTRIBUTE", 5),
                                PsfEntry{"DETAIL", sfo::psf_utf8, std::string("d\0", 2), 1},
                            }));
  const auto run = testkit::run({"python3", Q2_SFO_TEST_DIR "/psf_reader.py", "read", file.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto layout = platform::Json::parse(run.out);
  EXPECT_TRUE(layout["magicOk"].get<bool>());
  EXPECT_EQ(layout["version"], 0x101);
  EXPECT_EQ(layout["count"], 3);
  // Key table after 3 records: 20 + 48 = 68.
  EXPECT_EQ(layout["keyTable"], 20 + 16 * 3);
  // "ATTRIBUTE\0DETAIL\0TITLE\0" is 23 bytes, padded to 24.
  EXPECT_EQ(layout["dataTable"], 68 + 24);
  EXPECT_EQ(layout["keyTableBytes"], "4154545249425554450044455441494c005449544c450000");
  const auto& entries = layout["entries"];
  ASSERT_EQ(entries.size(), 3u);
  const char* keys[] = {"ATTRIBUTE", "DETAIL", "TITLE"};
  // "ATTRIBUTE\0" is 10 bytes and "DETAIL\0" 7, giving key starts 0, 10 and 17.
  const unsigned key_offsets[] = {0, 10, 17};
  const unsigned lengths[] = {4, 2, 5};
  // DETAIL's stored maximum of 1 is raised to its length 2; TITLE keeps 8.
  const unsigned max_lengths[] = {4, 2, 8};
  // Data areas follow each other with no alignment: 4 bytes, then 2, then TITLE at 6.
  const unsigned data_offsets[] = {0, 4, 6};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i]["key"], keys[i]);
    EXPECT_EQ(entries[i]["keyOffset"], key_offsets[i]);
    EXPECT_EQ(entries[i]["length"], lengths[i]);
    EXPECT_EQ(entries[i]["maxLength"], max_lengths[i]);
    EXPECT_EQ(entries[i]["dataOffset"], data_offsets[i]);
    EXPECT_TRUE(entries[i]["paddingZero"].get<bool>());
  }
  EXPECT_EQ(entries[0]["data"], "05000000");
  EXPECT_EQ(entries[2]["data"], "4f6cc3a100");
  // The last area ends at 6 + 8 = 14 bytes into the data table at 92.
  EXPECT_EQ(layout["size"], 92 + 14);  // nothing after the last data area
}

TEST_F(SfoFiles, IndependentlyWrittenFileReads) {
  const auto file = sandbox.root() / "python.sfo";
  const auto run = testkit::run({"python3", Q2_SFO_TEST_DIR "/psf_reader.py", "write", file.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto bytes = testkit::read_text(file);
  const auto parsed = sfo::psf_parse(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, (std::vector<PsfEntry>{PsfEntry::int_entry("*SYS-DATA", 1), PsfEntry::int_entry("ATTRIBUTE", 5),
                                            PsfEntry{"TITLE", sfo::psf_utf8, std::string("Olá\0", 5), 8}}));
  // The writer reproduces the external writer's bytes exactly.
  EXPECT_EQ(sfo::psf_write(*parsed), bytes);
  // Integer entries read back as decimal text and string entries lose their NUL.
  EXPECT_EQ(sfo::sfo_values(bytes), (sfo::SfoMap{{"*SYS-DATA", "1"}, {"ATTRIBUTE", "5"}, {"TITLE", "Olá"}}));
}

TEST(Pfd, TextListAndSafeNames) {
  // Names are trimmed of spaces and CR, and blank lines are skipped.
  EXPECT_EQ(sfo::text_pfd("\n  SAVE.DAT  \r\nSTATE\n"), (std::vector<std::string>{"SAVE.DAT", "STATE"}));
  EXPECT_EQ(sfo::text_pfd(""), std::vector<std::string>{});
  // ".." inside a name is allowed; only a name that is exactly ".." is refused.
  EXPECT_EQ(sfo::text_pfd("a..b\n"), std::vector<std::string>{"a..b"});
  for (const std::string& bad :
       std::vector<std::string>{"..\n", "a/b\n", "c:d\n", "ok\n" + std::string(64, 'n'), "\xff\n"}) {
    EXPECT_EQ(sfo::text_pfd(bad), std::nullopt) << bad;
  }
  // 63 bytes is the longest name accepted.
  EXPECT_TRUE(sfo::text_pfd(std::string(63, 'n')));
  // Each name is followed by a newline, the last one too.
  EXPECT_EQ(sfo::pfd_text({"A", "B"}), "A\nB\n");

  EXPECT_TRUE(sfo::safe_component("SAVE.DAT"));
  EXPECT_TRUE(sfo::safe_component(std::string(255, 'x')));
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "a/b", "a:b", "a\\b", std::string("a\0b", 3), std::string(256, 'x')}) {
    EXPECT_FALSE(sfo::safe_component(bad)) << bad;
  }
}

}  // namespace
