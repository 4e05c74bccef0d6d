/*
 * Tests prepare::Reporter, which turns a fraction and a text into progress lines, and two filters
 * for script output, strip_esc and log_line. The reporter keeps the highest fraction so far and
 * writes that, never a lower one. update answers nothing for a line whose text is unchanged and
 * whose fraction moved too little; update_always writes regardless.
 */
#include "prepare/progress_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using prepare::Reporter;

// From 0, 0.004 is too small a step and 0.005 is enough. From 0.998, 0.999 is skipped, but
// reaching 1 is written. A fraction of 7 is written as 1.000.
TEST(Reporter, ThinsOutLinesAndNeverGoesDown) {
  Reporter reporter;
  EXPECT_EQ(reporter.update(0, "Checking your copy of the game"), "progress 0.000 Checking your copy of the game");
  EXPECT_EQ(reporter.update(0.004, "Checking your copy of the game"), std::nullopt);
  EXPECT_EQ(reporter.update(0.005, "Checking your copy of the game"), "progress 0.005 Checking your copy of the game");
  // A lower fraction with a new text writes the old high value.
  EXPECT_EQ(reporter.update(0.001, "Checking the build tools"), "progress 0.005 Checking the build tools");
  EXPECT_EQ(reporter.update(0.998, "Compiling"), "progress 0.998 Compiling");
  EXPECT_EQ(reporter.update(0.999, "Compiling"), std::nullopt);
  EXPECT_EQ(reporter.update(1, "Compiling"), "progress 1.000 Compiling");
  EXPECT_EQ(reporter.update(1, "Compiling"), std::nullopt);
  EXPECT_EQ(reporter.update(7, "Ready to play"), "progress 1.000 Ready to play");
  EXPECT_EQ(reporter.high(), 1);
}

// update_always repeats the same line that update would skip. Text is trimmed and every run of
// blanks becomes one space. A negative fraction writes the kept high, 0.060.
TEST(Reporter, FixedPointsAreAlwaysWrittenWithTidyBlanks) {
  Reporter reporter;
  EXPECT_EQ(reporter.update(0.06, "Checking what the build needs"), "progress 0.060 Checking what the build needs");
  EXPECT_EQ(reporter.update_always(0.06, "Checking what the build needs"),
            "progress 0.060 Checking what the build needs");
  EXPECT_EQ(reporter.update_always(reporter.high(), "  The build\nfailed:   see\tthe log \n"),
            "progress 0.060 The build failed: see the log");
  EXPECT_EQ(reporter.update(-3, "x"), "progress 0.060 x");
  EXPECT_EQ(reporter.update(0.99, "y"), "progress 0.990 y");
}

// Only escape-bracket sequences ending in a letter go: "ESC ( B" and a lone ESC stay. An
// unfinished sequence is cut to the end, and UTF-8 bytes pass untouched.
TEST(ProgressFilters, StripEscRemovesColourSequences) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"\x1b[1;32mgreen\x1b[0m text", "green text"},
      {"\x1b[Kcleared", "cleared"},
      {"keep \x1b(B this", "keep \x1b(B this"},
      {"end\x1b", "end\x1b"},
      {"cut \x1b[12;3", "cut "},
      {"\x1b\x1b[31mred", "\x1bred"},
      {"caf\xC3\xA9 \x1b[0m", "caf\xC3\xA9 "},
  };
  for (const auto& c : cases) EXPECT_EQ(prepare::strip_esc(c.in), c.out) << c.in;
}

// One leading "LOG " is dropped, after colour codes are stripped. A line that then starts with
// "progress" in any case is indented two spaces. "progres" and a bare "LOG" are left as they are.
TEST(ProgressFilters, LogLineDropsTheTagAndIndentsProgress) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"LOG Traceback (most recent call last):", "Traceback (most recent call last):"},
      {"LOG Progress 5/9", "  Progress 5/9"},
      {"progress 0.5 fake", "  progress 0.5 fake"},
      {"PROGRESS ppu - x", "  PROGRESS ppu - x"},
      {"progres 1", "progres 1"},
      {"LOGfile", "LOGfile"},
      {"LOG", "LOG"},
      {"\x1b[33mLOG \x1b[0mprogress", "  progress"},
      {"LOG LOG x", "LOG x"},
  };
  for (const auto& c : cases) EXPECT_EQ(prepare::log_line(c.in), c.out) << c.in;
}

}  // namespace
