/*
 * Tests small core helpers. The data and emulator folders are built from HOME, falling back to
 * USERPROFILE and then ".". The gamedata folder comes from the extra env text. The tests also
 * cover UTC time text, shell quoting, quoted display strings, base64, env-line parsing, folder
 * usage and data URLs. The sandbox fixture controls the environment and gives each test a private
 * root.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "core/clock.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/text.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

class HelpersTest : public testkit::SandboxTest {};

TEST_F(HelpersTest, DataRootFollowsHomeThenUserProfile) {
  const fs::path tail = "Library/Application Support/quorvane2-recomp";
  EXPECT_EQ(core::data_root(), sandbox.home() / tail);
  EXPECT_EQ(core::default_install_dir(), sandbox.home() / tail / "install");

  sandbox.set_env("USERPROFILE", "/profile");
  sandbox.set_env("HOME", "");
  // An empty HOME is used as it stands, and an empty path joined with the tail is just the tail,
  // so the result is relative.
  EXPECT_EQ(core::data_root(), tail);  // an empty HOME still counts

  sandbox.set_env("HOME", std::nullopt);
  // USERPROFILE is read only when HOME is unset.
  EXPECT_EQ(core::data_root(), "/profile" / tail);

  sandbox.set_env("USERPROFILE", std::nullopt);
  // With neither variable set, the base is ".".
  EXPECT_EQ(core::data_root(), "." / tail);
}

TEST_F(HelpersTest, EmulatorFolderFollowsHomeThenUserProfile) {
  sandbox.set_env("USERPROFILE", "/profile");
  // USERPROFILE is set but ignored while HOME exists.
  EXPECT_EQ(core::rpcs3_dir(), sandbox.home() / "Library/Application Support/rpcs3");
  sandbox.set_env("HOME", std::nullopt);
  EXPECT_EQ(core::rpcs3_dir(), fs::path("/profile/Library/Application Support/rpcs3"));
  sandbox.set_env("USERPROFILE", std::nullopt);
  EXPECT_EQ(core::rpcs3_dir(), fs::path("./Library/Application Support/rpcs3"));
}

TEST_F(HelpersTest, GamedataRootComesFromTheFirstExtraEnvLine) {
  const auto data = sandbox.data_root();
  EXPECT_EQ(core::gamedata_root(""), data / "gamedata");
  // A commented line does not count, so the default under the data root is used.
  EXPECT_EQ(core::gamedata_root("# PS3_GAMEDATA_ROOT=/x\nOTHER=1"), data / "gamedata");
  // The "export" prefix and the surrounding quotes are dropped, and the first matching line wins
  // over the later one.
  EXPECT_EQ(core::gamedata_root("export PS3_GAMEDATA_ROOT=\"/saves/my games\"\nPS3_GAMEDATA_ROOT=/second"),
            fs::path("/saves/my games"));
  // An empty value is taken as it stands, as the game reads it.
  EXPECT_EQ(core::gamedata_root("PS3_GAMEDATA_ROOT="), fs::path(""));
  // A value holding a NUL names no folder: the line is left out.
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL in the string; that line is skipped and the second one is
  // used.
  EXPECT_EQ(core::gamedata_root("PS3_GAMEDATA_ROOT=/docs\0/x\nPS3_GAMEDATA_ROOT=/second"s), fs::path("/second"));
}

// The cases cover month ends, leap days in years divisible by 4, 100 and 400, and years past four
// digits; even UINT64_MAX gives a date, so the conversion must not wrap.
TEST(Clock, UtcTextAcrossLeapAndEraBoundaries) {
  struct Case {
    std::uint64_t secs;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01 00:00:00"},
      {86399, "1970-01-01 23:59:59"},
      {2678399, "1970-01-31 23:59:59"},
      {68169600, "1972-02-29 00:00:00"},
      {951782399, "2000-02-28 23:59:59"},
      {951782400, "2000-02-29 00:00:00"},  // leap day of a year divisible by 400
      {951868800, "2000-03-01 00:00:00"},  // first day of a 400-year era
      {978307199, "2000-12-31 23:59:59"},
      {978307200, "2001-01-01 00:00:00"},
      {1709251199, "2024-02-29 23:59:59"},
      {4107542399, "2100-02-28 23:59:59"},  // 2100 has no 29 February
      {4107542400, "2100-03-01 00:00:00"},
      {13574563200, "2400-02-29 00:00:00"},
      {13574649600, "2400-03-01 00:00:00"},
      {253402300799, "9999-12-31 23:59:59"},
      {253402300800, "10000-01-01 00:00:00"},
      {971890963199, "32767-12-31 23:59:59"},
      {971890963200, "32768-01-01 00:00:00"},
      {UINT64_MAX, "584554051223-11-09 07:00:15"},
  };
  for (const auto& c : cases) EXPECT_EQ(core::utc_text(c.secs), c.text) << c.secs;
}

TEST(Clock, NowIsAfter2020) {
  EXPECT_GT(core::now_secs(), 1577836800u);
  // 19 is the length of "YYYY-MM-DD HH:MM:SS" while the year has four digits.
  EXPECT_EQ(core::utc_text(core::now_secs()).size(), 19u);
}

TEST(Text, ShellQuote) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Letters, digits and the characters in the second case are left bare; anything else is wrapped
  // in single quotes, and each quote inside becomes '\'' ; for example, it's becomes 'it'\''s',
  // and an empty string becomes ''.
  const Case cases[] = {
      {"abc", "abc"},       {"/usr/bin/a-b_c.d:e,f=g+h", "/usr/bin/a-b_c.d:e,f=g+h"},
      {"", "''"},           {"it's", "'it'\\''s'"},
      {"a b", "'a b'"},     {"caf\xC3\xA9", "'caf\xC3\xA9'"},
      {"$HOME", "'$HOME'"}, {"a;b", "'a;b'"},
      {"~", "'~'"},         {"''", "''\\'''\\'''"},
  };
  for (const auto& c : cases) EXPECT_EQ(core::shell_quote(c.in), c.out) << c.in;
}

TEST(Text, QuotedEscapesQuotesBackslashesAndControls) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"left stick", R"("left stick")"},
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t"s + '\0', R"("\n\r\t\0")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      // C1 controls, U+0080 to U+009F, escape like the ASCII ones.
      {"a\xC2\x80"
       "b\xC2\x85"
       "c\xC2\x9F",
       R"("a\u{80}b\u{85}c\u{9f}")"},
      // Printable text around them stays: U+00A0, U+00E9, U+3000.
      {"\xC2\xA0\xC3\xA9\xE3\x80\x80", "\"\xC2\xA0\xC3\xA9\xE3\x80\x80\""},
      // Bytes that are not UTF-8 become U+FFFD.
      {"a\xFF"
       "b\xC2",
       "\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(core::quoted(text), expected) << text;
}

TEST(Text, Base64) {
  struct Case {
    std::string in;
    const char* out;
  };
  // The standard alphabet with + and /; one byte left over in the last group pads with "==", two
  // pad with "=".
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFB\xFF\x00", 3), "+/8A"},
  };
  for (const auto& c : cases) EXPECT_EQ(core::base64(c.in), c.out) << c.in;
}

TEST(Text, ParseEnvLines) {
  using Pairs = core::EnvPairs;
  // Blanks around the key and the = are trimmed, and the value's quotes are dropped.
  EXPECT_EQ(core::parse_env_lines("export FOO = \"bar\""), (Pairs{{"FOO", "bar"}}));
  EXPECT_EQ(core::parse_env_lines("1X=2"), (Pairs{{"1X", "2"}}));
  // Keys with a dash, an empty key, comment lines, lines without = and blank lines all give no
  // pair.
  EXPECT_EQ(core::parse_env_lines("A-B=1\n=1\n# C=3\nno equals\n  \n"), Pairs{});
  // Both pairs of surrounding quotes go, while a quote inside a value stays, as the next cases
  // show.
  EXPECT_EQ(core::parse_env_lines("A=\"\"x\"\""), (Pairs{{"A", "x"}}));
  // The split happens at the first =, so later ones belong to the value.
  EXPECT_EQ(core::parse_env_lines("A=b=c"), (Pairs{{"A", "b=c"}}));
  EXPECT_EQ(core::parse_env_lines("A=\"in \"side\""), (Pairs{{"A", "in \"side"}}));
  // Order kept, repeats kept, CR LF and surrounding blanks dropped.
  EXPECT_EQ(core::parse_env_lines("B=1\r\n  export A=2  \r\nB=3"), (Pairs{{"B", "1"}, {"A", "2"}, {"B", "3"}}));
  // "export" needs its blank; the bare word is a key like any other.
  EXPECT_EQ(core::parse_env_lines("exportX=1\nexport=2"), (Pairs{{"exportX", "1"}, {"export", "2"}}));
  EXPECT_EQ(core::parse_env_lines("K=\n"), (Pairs{{"K", ""}}));
  EXPECT_EQ(core::parse_env_lines("PS3_GAMEDATA_ROOT=/a b/c"), (Pairs{{"PS3_GAMEDATA_ROOT", "/a b/c"}}));
}

class FileHelpersTest : public testkit::SandboxTest {};

// Links are counted as files without being followed, each sized by the length of its target text.
TEST_F(FileHelpersTest, DirUsageCountsLinksWithoutFollowingThem) {
  fs::path dir = sandbox.root() / "usage";
  fs::path big = sandbox.root() / "big";
  fs::create_directories(dir / "sub" / "deeper");
  fs::create_directories(big);
  testkit::write_text(big / "large", std::string(100000, 'x'));
  testkit::write_text(dir / "ten", "0123456789");
  testkit::write_text(dir / "sub" / "deeper" / "three", "abc");
  fs::create_directory_symlink(big, dir / "to-big");
  fs::create_symlink("ten", dir / "sub" / "to-ten");

  auto usage = core::dir_usage(dir);
  // The four files are ten, three and the two links; the 100000-byte file behind to-big is not
  // reached.
  EXPECT_EQ(usage.files, 4u);
  // 10 and 3 are the two regular files; the links add the length of big's path and of "ten".
  EXPECT_EQ(usage.bytes, 10u + 3u + big.string().size() + std::string("ten").size());

  // The top folder itself may be reached through a link.
  auto via_link = core::dir_usage(dir / "to-big");
  EXPECT_EQ(via_link.files, 1u);
  EXPECT_EQ(via_link.bytes, 100000u);

  // A missing folder counts nothing rather than failing.
  EXPECT_EQ(core::dir_usage(sandbox.root() / "missing").files, 0u);
  // A regular file given as the folder counts no bytes.
  EXPECT_EQ(core::dir_usage(dir / "ten").bytes, 0u);
}

TEST_F(FileHelpersTest, DataUrl) {
  testkit::write_text(sandbox.root() / "icon.png", "foobar");
  testkit::write_text(sandbox.root() / "empty", "");
  // The payload is the base64 of the file's bytes after the given MIME type.
  EXPECT_EQ(core::data_url(sandbox.root() / "icon.png", "image/png"), "data:image/png;base64,Zm9vYmFy");
  // An empty file still gives a URL, with an empty payload.
  EXPECT_EQ(core::data_url(sandbox.root() / "empty", "image/jpeg"), "data:image/jpeg;base64,");
  // A missing path and a folder both answer nullopt rather than an empty URL.
  EXPECT_EQ(core::data_url(sandbox.root() / "missing", "image/png"), std::nullopt);
  EXPECT_EQ(core::data_url(sandbox.root(), "image/png"), std::nullopt);  // a folder
}

}  // namespace
