/*
 * Checks update::is_newer, which decides whether a release version is above the running one, and
 * update::version_parts, which reads the leading numbers of a version text or fails.
 */
#include <gtest/gtest.h>

#include "update/version.h"

namespace {

struct NewerCase {
  const char* latest;
  const char* current;
  bool newer;
};

TEST(IsNewer, ComparesReleaseWithRunningVersion) {
  const NewerCase cases[] = {
      {"0.2.0", "0.1.9", true},
      {"0.1.0", "0.1", false},
      {"1.0.0", "1.0.0-beta.2", true},
      {"1.0.0-rc.1", "1.0.0-beta", false},
      {"v1.2", "1.1.9", true},
      {"1.x", "1.0", false},
      {"1.0", "1.x", false},
      {"0.10.0", "0.9.9", true},
      {"1.2.3", "1.2.3", false},
      {"1.2.3+b7", "1.2.3-rc.1+b6", true},
      {"1.2.3-rc.1", "1.2.3", false},
      {"2", "1.99.99", true},
      {"1..2", "1.0", false},
      {"1.2.", "1.0", false},
      {"", "1.0", false},
      {"18446744073709551616", "1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update::is_newer(c.latest, c.current), c.newer) << c.latest << " over " << c.current;
  }
}

TEST(VersionParts, ReadsNumbersAndDropsSuffixes) {
  // Spaces, any run of leading v or V, and the -/+ suffix are dropped.
  EXPECT_EQ(update::version_parts(" vV1.2.3-rc.1+build.5 "), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(update::version_parts("18446744073709551615"), (std::vector<std::uint64_t>{18446744073709551615ULL}));
  // A part must start with a digit, so a sign after the dot fails.
  EXPECT_FALSE(update::version_parts("1.-2"));
  EXPECT_FALSE(update::version_parts("1.+2"));
  EXPECT_FALSE(update::version_parts("v"));
}

}  // namespace
