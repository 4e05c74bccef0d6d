/*
 * Tests that set_modified and file_facts round-trip a file's modification time as whole seconds
 * and nanoseconds. The range covers times before the epoch and past what signed 64-bit nanoseconds
 * hold. unix_secs and unix_nanos convert the time and give none for times before the epoch.
 */
#include "platform/file_time.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "testkit.h"

namespace {

namespace fs = std::filesystem;

class FileTimeTest : public testkit::SandboxTest {
 protected:
  // Creates the 5-byte file on the first call only; later calls reuse it, so each case rewrites
  // the same file's time.
  fs::path file() {
    const fs::path path = sandbox.root() / "file";
    if (!fs::exists(path)) testkit::write_text(path, "12345");
    return path;
  }
};

// 2300-01-01 00:00:00 UTC: past the end of signed 64-bit nanoseconds (2262).
constexpr std::int64_t year_2300 = 10'413'792'000;

TEST_F(FileTimeTest, TimesAreReadAndWrittenOverTheWholeRange) {
  // nanos is kept as text because the expected value for 2300 exceeds the unsigned 64-bit maximum.
  const struct {
    platform::FileTime time;
    std::optional<std::uint64_t> secs;
    std::string nanos;  // empty: none
  } cases[] = {
      {{1'700'000'000, 123'456'789}, 1'700'000'000u, "1700000000123456789"},
      {{year_2300, 5}, std::uint64_t(year_2300), "10413792000000000005"},
      {{0, 0}, 0u, "0"},
      {{-1, 999'999'999}, std::nullopt, ""},
      {{-86'400, 0}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // The streamed seconds tell which case failed.
    ASSERT_TRUE(platform::set_modified(file(), c.time)) << c.time.secs;
    const auto facts = platform::file_facts(file());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->size, 5u);
    EXPECT_EQ(facts->modified, c.time);
    EXPECT_EQ(facts->modified.unix_secs(), c.secs);
    const auto nanos = facts->modified.unix_nanos();
    // An empty string stands for none.
    EXPECT_EQ(nanos ? fmt::format("{}", *nanos) : "", c.nanos) << c.time.secs;
  }
}

// 32503680000000000001 has more digits than the unsigned 64-bit maximum, 18446744073709551615, so
// unix_nanos returns a wider value here rather than failing.
TEST(FileTime, NanosecondsPastTheRangeOf64Bits) {
  // 3000-01-01: more nanoseconds than 64 bits hold (and past what ext4 stores).
  const platform::FileTime time{32'503'680'000, 1};
  EXPECT_EQ(fmt::format("{}", *time.unix_nanos()), "32503680000000000001");
  EXPECT_EQ(time.unix_secs(), 32'503'680'000u);
}

// Both the read and the write failure carry the path in text and ENOENT in sys.
TEST_F(FileTimeTest, FailuresNameThePath) {
  const fs::path missing = sandbox.root() / "missing";
  EXPECT_EQ(platform::file_facts(missing).error().text, missing.string() + ": No such file or directory");
  EXPECT_EQ(platform::set_modified(missing, {1, 0}).error().sys, ENOENT);
}

}  // namespace
