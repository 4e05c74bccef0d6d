/*
 * Tests the binary VDF reader and writer. vdf::parse turns bytes into a List of keyed entries or
 * an error that begins "binary VDF: " and names a byte offset. vdf::write_list appends a List's
 * bytes to a string, and get_list, set and keys_equal look up keys ignoring ASCII case. Inputs are
 * built with the vdf_bytes helpers. Most tests check that whatever parses writes back byte for
 * byte, down to which end byte closed each list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "vdf/vdf.h"
#include "vdf_bytes.h"

namespace {

using namespace std::string_literals;

using vdf_bytes::head;

std::string text_entry(std::string_view key, std::string_view value) { return vdf_bytes::text(key, value); }
std::string int_entry(std::string_view key, std::uint32_t bits) { return vdf_bytes::int32(key, bits); }

/// `depth` lists nested below the top level, each keyed "a", all closed.
std::string nested(unsigned depth) {
  std::string out;
  for (unsigned i = 0; i < depth; ++i) out += head(0, "a");
  // The top level gets no end byte of its own, which parse accepts.
  return out + std::string(depth, '\x08');
}

std::string written(const vdf::List& list) {
  // write_list appends, so start from an empty string.
  std::string out;
  vdf::write_list(out, list);
  return out;
}

struct ErrorCase {
  const char* name;
  std::string data;
  std::string message;
};

TEST(VdfParse, RefusalsNameWhatAndWhere) {
  // Offsets count from the start of the data: "\x08\x08" stops at byte 1, the second end byte, and
  // head(0, "a") alone runs out at byte 3, past its three bytes. Sixty-five such heads therefore
  // stop at byte 195.
  const ErrorCase cases[] = {
      {"two end bytes", "\x08\x08"s, "data after the end at byte 1"},
      {"entries after the end", "\x08"s + text_entry("a", "b"), "data after the end at byte 1"},
      {"nested list runs out", head(0, "a") + text_entry("b", "x"), "unexpected end at byte 8"},
      {"nested list without a type byte", head(0, "a"), "unexpected end at byte 3"},
      {"key without a NUL",
       "\x01"
       "ab"s,
       "unterminated string at byte 1"},
      {"text without a NUL", head(1, "a") + "xy", "unterminated string at byte 3"},
      {"type 9", head(9, "k"), "unknown type 0x09 at byte 3"},
      {"type 12", head(12, "k") + "\x08", "unknown type 0x0c at byte 3"},
      {"type 255", head(0xff, "k"), "unknown type 0xff at byte 3"},
      {"integer with three bytes", head(2, "n") + "\x01\x02\x03", "unexpected end at byte 3"},
      {"4-byte raw value short", head(6, "r") + "\x01", "unexpected end at byte 3"},
      {"8-byte raw value short", head(7, "r") + "1234567", "unexpected end at byte 3"},
      {"wide text ends after an odd byte", head(5, "w") + "A\0B"s, "unexpected end at byte 5"},
      {"wide text without a zero unit", head(5, "w") + "A\0"s, "unexpected end at byte 5"},
      {"65 nested lists", nested(65), "nested too deep at byte 195"},
  };
  for (const auto& c : cases) {
    auto parsed = vdf::parse(c.data);
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error(), "binary VDF: " + c.message) << c.name;
  }
}

TEST(VdfParse, TopLevelListMayEndWithTheData) {
  // Empty input is an open top-level list with no entries and writes back as nothing.
  auto empty = vdf::parse("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries.empty());
  EXPECT_EQ(empty->end, std::nullopt);
  EXPECT_EQ(written(*empty), "");

  auto open = vdf::parse(text_entry("a", "b"));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->end, std::nullopt);
  ASSERT_EQ(open->entries.size(), 1u);

  // The top level may end in 0x08 or 0x0b; end keeps that byte's value and the writer emits it
  // again.
  auto eight = vdf::parse("\x08");
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->end, 8);
  auto eleven = vdf::parse("\x0b");
  ASSERT_TRUE(eleven);
  EXPECT_EQ(eleven->end, 11);
  EXPECT_EQ(written(*eleven), "\x0b");
}

TEST(VdfParse, SixtyFourNestedListsAreRead) {
  // 64 nested lists are the deepest accepted; the 65 in the refusals are one too many.
  auto parsed = vdf::parse(nested(64));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(written(*parsed), nested(64));
}

TEST(VdfParse, ReadsEveryValueKind) {
  // Covers every kind: a list closed by 0x0b holding a text with byte 0xE9, a 32-bit integer, raw
  // types 3 (four bytes) and 10 (eight bytes), and wide text of 16-bit units ended by a zero unit.
  const std::string data = head(0, "list") + text_entry("t", "caf\xe9") + "\x0b" + int_entry("i", 0xE1F79941) +
                           head(3, "r3") + "abcd" + head(10, "r10") + "12345678" + head(5, "w") + "h\0i\0\0\0"s +
                           "\x08";
  auto parsed = vdf::parse(data);
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& entries = parsed->entries;
  ASSERT_EQ(entries.size(), 5u);
  const auto& inner = std::get<vdf::List>(entries[0].value);
  EXPECT_EQ(inner.end, 11);
  EXPECT_EQ(inner.entries[0].value, vdf::Value(vdf::Text{"caf\xe9"}));
  // The bits 0xE1F79941 read as a signed 32-bit value: 3791100225 - 2^32 = -503867071.
  EXPECT_EQ(entries[1].value, vdf::Value(vdf::Int32{-503867071}));
  EXPECT_EQ(entries[2].value, vdf::Value(vdf::Raw{3, "abcd"}));
  EXPECT_EQ(entries[3].key, "r10");
  EXPECT_EQ(std::get<vdf::Raw>(entries[3].value).type, 10);
  // The value holds the units without the closing zero unit.
  EXPECT_EQ(entries[4].value, vdf::Value(vdf::Wide{"h\0i\0"s}));
  EXPECT_EQ(parsed->end, 8);
}

TEST(VdfRoundTrip, WritesBackTheBytesItRead) {
  struct Case {
    const char* name;
    std::string data;
  };
  // Raw types 3, 4 and 6 carry four bytes, 7 and 10 eight. Bytes that are not UTF-8 are kept as
  // they are, and repeated keys, even ones differing only in case, stay in order.
  const Case cases[] = {
      {"empty input", ""},
      {"raw type 3", head(3, "x") + "\x01\x02\x03\x04" + "\x08"},
      {"raw type 4", head(4, "x") + "\xff\xff\xff\xff" + "\x08"},
      {"raw type 6", head(6, "x") + "\0\0\0\x80"s + "\x08"},
      {"raw type 7", head(7, "x") + "\0\x01\x02\x03\x04\x05\x06\x07"s + "\x08"},
      {"raw type 10", head(10, "x") + "\xf0\xe0\xd0\xc0\xb0\xa0\x90\x80" + "\x08"},
      {"wide text", head(5, "w") + "q\0u\0\x3d\xd8\x00\xde\0\0"s + "\x08"},
      {"empty wide text", head(5, "w") + "\0\0"s},
      {"non-UTF-8 text and key", text_entry("\xff\xfe", "\xc3\x28\x80") + "\x08"},
      {"empty key and text", text_entry("", "") + "\x08"},
      {"negative integer", int_entry("n", 0x80000000) + "\x08"},
      {"0B ends", head(0, "a") + head(0, "b") + "\x0b\x0b\x0b"},
      {"mixed ends", head(0, "a") + "\x0b" + head(0, "b") + "\x08"},
      {"repeated keys", text_entry("k", "1") + text_entry("K", "2") + text_entry("k", "3") + "\x08"},
      {"no end byte at the top", head(0, "shortcuts") + "\x08"},
  };
  for (const auto& c : cases) {
    auto parsed = vdf::parse(c.data);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    EXPECT_EQ(written(*parsed), c.data) << c.name;
  }
}

TEST(VdfRoundTrip, WriteAppendsToTheBuffer) {
  auto parsed = vdf::parse(text_entry("a", "b") + "\x08");
  ASSERT_TRUE(parsed);
  std::string out = "prefix";
  vdf::write_list(out, *parsed);
  // Existing buffer content is kept in front.
  EXPECT_EQ(out, "prefix" + text_entry("a", "b") + "\x08");
}

TEST(VdfRoundTrip, ParsedInputsWriteBackUnderMutation) {
  // Every input that parses writes back identically; the others are refused
  // with a message (no crash, no hang).
  const std::string seed = head(0, "shortcuts") + head(0, "0") + int_entry("appid", 0x12345678) +
                           text_entry("AppName", "x") + head(5, "w") + "a\0\0\0"s + head(7, "r") + "12345678" +
                           head(0, "tags") + "\x08\x08\x08\x08";
  // A fixed seed makes every round repeatable; each round applies one to four edits.
  std::mt19937 random(1234);
  for (int round = 0; round < 20000; ++round) {
    std::string data = seed;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % data.size();
      switch (random() % 3) {
        // Values 0 to 15 tend to hit end and type bytes, which steer the parser.
        case 0: data[at] = static_cast<char>(random() % 16); break;
        case 1: data.erase(at, 1 + random() % 3); break;
        default: data.insert(at, 1, static_cast<char>(random() % 256)); break;
      }
      // Keeps data non-empty so that random() % data.size() on the next edit never divides by
      // zero.
      if (data.empty()) data = "\x08";
    }
    auto parsed = vdf::parse(data);
    if (parsed) {
      EXPECT_EQ(written(*parsed), data) << "round " << round;
    } else {
      EXPECT_TRUE(parsed.error().starts_with("binary VDF: ")) << parsed.error();
    }
  }
}

TEST(VdfList, GetListFindsTheFirstKeyIgnoringAsciiCase) {
  const std::string typical = head(0, "shortcuts") + head(0, "0") + text_entry("AppName", "x") + "\x08\x08\x08";
  auto parsed = vdf::parse(typical);
  ASSERT_TRUE(parsed);
  // Only the first entry whose key matches ignoring ASCII case counts; get_list answers null if
  // that entry is not a list.
  const vdf::List* shortcuts = parsed->get_list("SHORTCUTS");
  ASSERT_NE(shortcuts, nullptr);
  EXPECT_EQ(shortcuts->entries.size(), 1u);
  EXPECT_EQ(written(*parsed), typical);

  // The first matching entry holds a text: no list, whatever follows.
  auto shadowed = vdf::parse(text_entry("shortcuts", "x") + head(0, "shortcuts") + "\x08\x08");
  ASSERT_TRUE(shadowed);
  EXPECT_EQ(shadowed->get_list("shortcuts"), nullptr);
  EXPECT_EQ(shadowed->get_list_mut("Shortcuts"), nullptr);
  EXPECT_EQ(shadowed->get_list("missing"), nullptr);

  // Only ASCII letters fold: 0xC9 and 0xE9 differ.
  EXPECT_TRUE(vdf::keys_equal("AbC", "aBc"));
  EXPECT_FALSE(vdf::keys_equal("\xc9", "\xe9"));
  // '[' and '{' differ by the same bit as a case pair but are not letters.
  EXPECT_FALSE(vdf::keys_equal("[", "{"));
  EXPECT_FALSE(vdf::keys_equal("ab", "abc"));
}

TEST(VdfList, SetReplacesInPlaceOrAppends) {
  auto parsed = vdf::parse(text_entry("AppName", "old") + int_entry("x", 1) + "\x08");
  ASSERT_TRUE(parsed);
  // Replaces the value of the first case-insensitive match in place, keeping its spelling
  // "AppName" and its position, even when the kind changes from text to integer.
  parsed->set("APPNAME", vdf::Int32{7});
  EXPECT_EQ(written(*parsed), int_entry("AppName", 7) + int_entry("x", 1) + "\x08");

  // Without a match the entry is appended last with the given spelling, ahead of the end byte.
  parsed->set("NEWKEY", vdf::Text{"v"});
  EXPECT_EQ(written(*parsed), int_entry("AppName", 7) + int_entry("x", 1) + text_entry("NEWKEY", "v") + "\x08");

  vdf::List made;
  // A default List ends with 0x08, so the nested one writes its head, its own end byte, then the
  // outer one.
  EXPECT_EQ(made.end, 8);
  made.set("tags", vdf::List{});
  EXPECT_EQ(written(made), head(0, "tags") + "\x08\x08");
}

}  // namespace
