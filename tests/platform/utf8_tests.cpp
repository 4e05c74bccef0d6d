/*
 * Checks the platform UTF-8 helpers on raw byte strings: validation, lossy repair, trimming, word
 * splitting and a white-space test, where white space means both ASCII and Unicode blanks. Each
 * case gives the exact expected output, so the rules show up case by case. Invalid bytes are never
 * white space, so trim and words keep them as ordinary text.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace {

// The encoded replacement character that utf8_lossy puts in for each invalid part; the tests join
// it with + to build expected strings.
const std::string fffd = "\xEF\xBF\xBD";

TEST(Utf8, WellFormedness) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"ação \xE2\x82\xAC \xF0\x9F\x8E\xAE", true},
      {"\xC0\xAF", false},          // overlong slash
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},          // cut short
      {"\x80", false},              // stray continuation
      {"\xFF", false},
  };
  // Streaming c.bytes into the failure message shows which case failed.
  for (const auto& c : cases) EXPECT_EQ(platform::is_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, LossyReplacesEachMaximalInvalidPart) {
  EXPECT_EQ(platform::utf8_lossy("ok"), "ok");
  // The literal is split because a hex escape takes every hex digit after it, so "\xFEb" would be
  // one escape; adjacent literals are joined.
  EXPECT_EQ(platform::utf8_lossy("a\xFF\xFE"
                                 "b"),
            "a" + fffd + fffd + "b");
  // A sequence cut short is one replacement, not one per byte.
  EXPECT_EQ(platform::utf8_lossy("a\xE2\x82z"), "a" + fffd + "z");
  // Two and three replacements here: the expected counts show that bytes which never form a valid
  // start together are replaced one at a time, not as one part.
  EXPECT_EQ(platform::utf8_lossy("\xF0\x80"), fffd + fffd);
  EXPECT_EQ(platform::utf8_lossy("\xED\xA0\x80"), fffd + fffd + fffd);
  EXPECT_EQ(platform::utf8_lossy("\xE2\x82\xAC"), "\xE2\x82\xAC");
}

TEST(Utf8, TrimRemovesAsciiAndUnicodeWhiteSpace) {
  EXPECT_EQ(platform::trim(" \t\r\n x y \n"), "x y");
  EXPECT_EQ(platform::trim("\xE3\x80\x80\xC2\xA0x\xE2\x80\x83"), "x");  // ideographic, no-break, em space
  EXPECT_EQ(platform::trim("\xC2\xA0"), "");
  // The invalid bytes at both ends are not white space, so trimming stops at them and the inner
  // spaces stay.
  EXPECT_EQ(platform::trim("\xFF x \xFF"), "\xFF x \xFF");
  // A multi-byte letter just before the trailing space stays whole: trimming does not cut into it.
  EXPECT_EQ(platform::trim("caf\xC3\xA9 "), "caf\xC3\xA9");
  // trim_end keeps the leading blanks and drops only the trailing ASCII and Unicode ones.
  EXPECT_EQ(platform::trim_end("  x y \t\xE2\x80\x83"), "  x y");
  EXPECT_EQ(platform::trim_end(" \n"), "");
}

TEST(Utf8, WordsSplitAtRunsOfWhiteSpace) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(platform::words(""), Words{});
  EXPECT_EQ(platform::words(" \t\n "), Words{});
  EXPECT_EQ(platform::words("PLAN 1  ppu\trun"), (Words{"PLAN", "1", "ppu", "run"}));
  // Split for the same hex-escape reason: "a" and "b" are hex digits and would join the escapes
  // before them.
  EXPECT_EQ(platform::words("\xC2\xA0"
                            "a\xE3\x80\x80"
                            "b\r\n"),
            (Words{"a", "b"}));  // no-break and ideographic space
  // An invalid byte is text, so it forms a word alone or stays part of "x\xFF".
  EXPECT_EQ(platform::words("\xFF x\xFF"), (Words{"\xFF", "x\xFF"}));
}

TEST(Utf8, HasWhiteSpaceAnywhere) {
  EXPECT_FALSE(platform::has_white_space("https://rpcs3.net/"));
  EXPECT_TRUE(platform::has_white_space("a b"));
  EXPECT_TRUE(platform::has_white_space("a\xE2\x80\xA8z"));  // line separator
  EXPECT_FALSE(platform::has_white_space("\xFF"));
}

}  // namespace
