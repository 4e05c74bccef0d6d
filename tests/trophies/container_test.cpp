/*
 * Tests for the TROPHY.TRP reader and the text helpers in trophies. Containers are built in memory
 * by trptest::trp, read into a table by trp_entries, and searched by entry. description_name picks
 * a description file for a language. tag, attr, unescape, parse_description and parse_unlocked
 * read the description markup and the unlock JSON by plain text search, and the tests pin how each
 * of them treats malformed or boundary input.
 */
#include <gtest/gtest.h>

#include <string>

#include "trophies/trophies.h"
#include "trp_builder.h"

namespace {

using trophies::TrpEntry;
using trptest::trp;

TEST(TrophyContainer, Table) {
  // trp lays out a 64-byte header and one 64-byte table slot per member, then appends the members.
  // With two members the first one's data starts at 64 + 2 × 64 = 192, and "en" is 2 bytes long,
  // which gives the expected TrpEntry{"TROP.SFM", 192, 2}.
  std::string bytes = trp({{"TROP.SFM", "en"}, {"TROP_07.SFM", "pt"}});
  auto table = trophies::trp_entries(bytes);
  ASSERT_EQ(table.size(), 2U);
  EXPECT_EQ(table[0], (TrpEntry{"TROP.SFM", 192, 2}));
  // Lookup ignores letter case, so the lowercase name still finds TROP_07.SFM, but it needs the
  // whole name: a prefix finds nothing.
  EXPECT_EQ(trophies::entry(bytes, table, "trop_07.sfm"), std::optional<std::string_view>("pt"));
  EXPECT_EQ(trophies::entry(bytes, table, "TROP_07.SF"), std::nullopt);

  // A 32-byte name without NUL, and Latin-1 bytes.
  std::string long_name(32, 'N');
  // The builder cuts names at 32 bytes, so the 32-byte name fills its field with no terminating
  // NUL. The reader has to stop at the field's end.
  bytes = trp({{long_name, "a"}, {"\xC9T\xC9.PNG", "b"}});
  table = trophies::trp_entries(bytes);
  ASSERT_EQ(table.size(), 2U);
  EXPECT_EQ(table[0].name, long_name);
  // Name bytes are read as Latin-1 and re-encoded as UTF-8, so 0xC9 comes back as the two bytes C3
  // 89.
  EXPECT_EQ(table[1].name, "\xC3\x89T\xC3\x89.PNG");
}

// Every broken header yields an empty table rather than an error: a changed magic byte, an entry
// size of 47, a header one byte short of 64, and no bytes at all.
TEST(TrophyContainer, BadHeadersReadAsEmpty) {
  std::string good = trp({{"TROP.SFM", "x"}});
  std::string magic = good;
  magic[3] = 1;
  std::string narrow = trp({{"TROP.SFM", "x"}});
  // Offset 20 holds the entry size. 47 is one byte less than the 32-byte name plus the 8-byte
  // offset and the 8-byte size each entry needs.
  trptest::put_be(narrow, 20, 47, 4);
  for (const std::string& bytes : {magic, narrow, good.substr(0, 63), std::string()})
    EXPECT_TRUE(trophies::trp_entries(bytes).empty());
  EXPECT_EQ(trophies::trp_entries(good).size(), 1U);
}

TEST(TrophyContainer, BrokenEntries) {
  std::string bytes = trp({{"A", "1"}, {"B", "2"}, {"C", "3"}});
  // B points past the end, C runs past it through an overflowing size: both dropped, A kept.
  trptest::put_be(bytes, 64 + 64 + 32, bytes.size(), 8);
  trptest::put_be(bytes, 64 + 64 + 40, 1, 8);
  // C's size of 2^64 − 1 makes offset + size wrap around 64 bits. The reader must not accept the
  // wrapped small sum.
  trptest::put_be(bytes, 64 + 128 + 40, ~0ULL, 8);
  std::string after = trp({{"A", "1"}, {"B", "2"}, {"C", "3"}});
  // A bad entry drops only itself; the entries after it are still read.
  trptest::put_be(after, 64 + 32, ~0ULL - 1, 8);  // A dropped, the rest still read
  auto table = trophies::trp_entries(bytes);
  ASSERT_EQ(table.size(), 1U);
  EXPECT_EQ(table[0].name, "A");
  table = trophies::trp_entries(after);
  ASSERT_EQ(table.size(), 2U);
  EXPECT_EQ(table[0].name, "B");

  // A count past the table stops at the first entry that does not fit.
  std::string counted = trp({{"A", ""}});
  // The count at offset 16 is set to 2^32 − 1, but the file only holds one table slot, so reading
  // stops there and returns one entry.
  trptest::put_be(counted, 16, 0xFFFFFFFF, 4);
  EXPECT_EQ(trophies::trp_entries(counted).size(), 1U);
}

TEST(TrophyContainer, LanguageFiles) {
  const std::pair<std::string, std::string> cases[] = {
      {"pt", "TROP_07.SFM"},  {"pt-BR", "TROP_07.SFM"}, {"ja", "TROP_00.SFM"}, {"JA", "TROP.SFM"},
      {"en", "TROP.SFM"},     {"", "TROP.SFM"},         {"p", "TROP.SFM"},     {"zh-Hant", "TROP_11.SFM"},
      {"pl", "TROP_16.SFM"},  {"no", "TROP_15.SFM"},    {"fr", "TROP_02.SFM"}, {"de\xC3\xA9", "TROP_04.SFM"},
      {"de\xA9", "TROP.SFM"},  // the third byte continues a character
  };
  // "pt" and "pt-BR" pick the same file, while "JA", "", "p" and "de\xA9" fall back to TROP.SFM.
  // Matching is case-sensitive and needs the leading code followed by valid UTF-8. For zh the
  // "Hant" part changes the file.
  for (const auto& [language, file] : cases) EXPECT_EQ(trophies::description_name(language), file) << language;
}

// comm_id drops the last "_" and everything after it, and returns an empty string when there is no
// underscore.
TEST(TrophyContainer, CommId) {
  EXPECT_EQ(trophies::comm_id("NPWR01234_00"), "NPWR01234");
  EXPECT_EQ(trophies::comm_id("NPWR01234_00_00"), "NPWR01234_00");
  EXPECT_EQ(trophies::comm_id("NPWR01234"), "");
}

TEST(TrophyContainer, TextSearch) {
  // tag returns the text between the first opening tag and the first closing tag after it. A
  // closing tag with no opening tag before it, or an opening tag with no closing tag, gives
  // nullopt.
  EXPECT_EQ(trophies::tag("<a><b>x</b></b>", "b"), std::optional<std::string_view>("x"));
  EXPECT_EQ(trophies::tag("<b>x", "b"), std::nullopt);
  EXPECT_EQ(trophies::tag("</b><b>", "b"), std::nullopt);
  EXPECT_EQ(trophies::attr(R"(pid="1" id="2")", "id"), std::optional<std::string_view>("1"));  // plain search
  EXPECT_EQ(trophies::attr(R"(id="open)", "id"), std::nullopt);
  // attr needs the exact form name="value", with no spaces around the "=", and a closing quote.
  EXPECT_EQ(trophies::attr(R"(id = "1")", "id"), std::nullopt);
  EXPECT_EQ(trophies::unescape("&quot;&apos;&lt;&gt;&amp;"), "\"'<>&");
  // Unescaping is a single pass: "&amp;lt;" becomes "&lt;", not "<".
  EXPECT_EQ(trophies::unescape("&amp;lt; &amp;amp;"), "&lt; &amp;");
}

TEST(TrophyContainer, Description) {
  std::string text =
      "<trophyconf><title-name>A &amp; B</title-name>\n" +
      trptest::trophy(R"(id="000" hidden="no" ttype="P")", "First", "All &lt;done&gt;") +
      trptest::trophy(R"(id="+5" hidden="yes" ttype="G")", "Five", "") +
      trptest::trophy(R"(id="-1" ttype="B")", "Minus", "") + trptest::trophy(R"(id="" ttype="B")", "Empty", "") +
      trptest::trophy(R"(id=" 2" ttype="B")", "Blank", "") + trptest::trophy(R"(id="+" ttype="B")", "Plus", "") +
      trptest::trophy(R"(id="4294967296" ttype="B")", "Overflow", "") + trptest::trophy(R"(ttype="B")", "None", "") +
      trptest::trophy(R"(id="7" hidden="YES")", "Seven", "") + "<trophy id=\"4294967295\">no end" + "</trophyconf>";
  // Only ids made of digits that fit 32 bits are kept, so "000" reads as 0 and "+5" as 5. The
  // entries with "-1", "", " 2", "+", 2^32 and no id are dropped. The unclosed last trophy is
  // still kept, with an empty name.
  auto list = trophies::parse_description(text);
  EXPECT_EQ(list.title, "A & B");
  ASSERT_EQ(list.trophies.size(), 4U);
  EXPECT_EQ(list.trophies[0], (trophies::Trophy{0, "P", "First", "All <done>", false, 0, ""}));
  EXPECT_EQ(list.trophies[1], (trophies::Trophy{5, "G", "Five", "", true, 0, ""}));
  // A missing ttype gives an empty grade, and hidden="YES" reads as false, so only lowercase "yes"
  // counts.
  EXPECT_EQ(list.trophies[2], (trophies::Trophy{7, "", "Seven", "", false, 0, ""}));
  EXPECT_EQ(list.trophies[3].id, 4294967295U);
  EXPECT_EQ(list.trophies[3].name, "");

  EXPECT_EQ(trophies::parse_description("no trophies").title, "");
}

TEST(TrophyContainer, UnlockPairs) {
  using Pairs = std::vector<std::pair<std::uint32_t, std::uint64_t>>;
  std::string text = R"({"trophies": {
    "a": {"id": 3, "timestamp": 1700000000},
    "b": {"id" :
      4 , "timestamp":1700000001, "extra": 1},
    "c": {"id": "5", "timestamp": 1700000002},
    "d": {"timestamp": 1700000003},
    "e": {"id": 3, "timestamp": 1800000000},
    "f": {"id": 6, "timestamp": 18446744073709551616},
    "g": {"id": 4294967296, "timestamp": 1}
  }})";
  // Kept: "b", despite spaces and an extra key, and both records for id 3, in file order. Skipped:
  // the string id in "c", the missing id in "d", the timestamp past 2^64 − 1 in "f", and the id
  // past 2^32 − 1 in "g".
  EXPECT_EQ(trophies::parse_unlocked(text), (Pairs{{3, 1700000000}, {4, 1700000001}, {3, 1800000000}}));
  // The two pieces before the second "{" are passed over.
  EXPECT_EQ(trophies::parse_unlocked(R"({"id": 1, "timestamp": 2})"), Pairs{});
  EXPECT_EQ(trophies::parse_unlocked(R"({{"id": 1, "timestamp": 2})"), (Pairs{{1, 2}}));
  EXPECT_EQ(trophies::parse_unlocked(""), Pairs{});
}

}  // namespace
