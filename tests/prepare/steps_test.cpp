/*
 * Tests how the step tracker turns the launcher's step lines (PLAN, PROGRESS, SUBPROGRESS,
 * STEP-DONE, STEP-SKIP, ERROR), each fed with a time in seconds, into a weighted fraction of the
 * build, its per-step records and its current step. Every case builds a new tracker by feeding its
 * lines in order, so no state passes between cases. The step table tests check that weight and
 * stage text for an id share one fallback.
 */
#include "prepare/steps.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using prepare::Step;
using prepare::StepState;
using prepare::StepTracker;

// The text is fed as-is, tags and blanks included; t is the time passed to feed, left at 0 where a
// case does not depend on time.
struct Line {
  std::string text;
  double t = 0;
};

// Both steps are planned with "run", so neither counts until later lines move it; a PLAN with "ok"
// instead counts its step as done from the start.
const std::vector<Line> two_steps = {{"PLAN 1 ppu run Translate the game's code"},
                                     {"PLAN 2 compile run Compile the game"}};

// The plan must come first: a PROGRESS for an id that was never planned is ignored (see "unknown
// id in PROGRESS").
std::vector<Line> after_plan(std::vector<Line> lines) {
  std::vector<Line> all = two_steps;
  all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

// Returns the tracker by value after feeding every line in order, so each case starts from an
// empty tracker.
StepTracker fed(const std::vector<Line>& lines) {
  StepTracker tracker;
  for (const auto& line : lines) tracker.feed(line.text, line.t);
  return tracker;
}

// ppu weighs 30 and compile 50: 80 in all.
TEST(StepTracker, StepLinesDriveTheFraction) {
  struct Case {
    std::string what;
    std::vector<Line> lines;
    double at;
    double fraction;
  };
  // Worked example: ppu starts at 60 and is asked about at 180, so 120 s have passed, half of ppu
  // is estimated, and the fraction is 30 × 0.5 / 80 = 0.1875. The time estimate stops at 0.9, but
  // a sub-progress of 0.95 still counts, and a value above 1 counts as 1. Malformed or
  // out-of-range pairs are ignored and leave the last valid 1/2 in place. An unplanned "mystery"
  // step adds its weight of 1 to the total: 1/81.
  const Case cases[] = {
      {"planned only", two_steps, 100, 0},
      {"no steps at all", {}, 100, 0},
      {"running by time: half after 120 s", after_plan({{"PROGRESS ppu - translating", 60}}), 180, 30 * 0.5 / 80},
      {"running, time not yet started", after_plan({{"PROGRESS ppu - translating", 60}}), 30, 0},
      {"time estimate stops at 0.9", after_plan({{"PROGRESS ppu - x", 0}}), 1e9, 30 * 0.9 / 80},
      {"sub-progress", after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu 3/4", 1}}), 0, 30 * 0.75 / 80},
      {"sub-progress above the time cap", after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu 19/20", 1}}), 1e9,
       30 * 0.95 / 80},
      {"sub-progress above one", after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu 7/5", 1}}), 0, 30.0 / 80},
      {"negative sub-progress", after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu -1/4", 1}}), 0, 0},
      {"exponents", after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu 1e3/2e3", 1}}), 0, 30 * 0.5 / 80},
      {"division by zero", after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu 1/0", 1}}), 0, 0},
      {"no slash", after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu 34", 1}}), 0, 0},
      {"not a number", after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu a/4", 1}, {"SUBPROGRESS ppu 1/2x", 1}}),
       0, 0},
      {"not a number at all",
       after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu nan/1", 1}, {"SUBPROGRESS ppu inf/inf", 1}}), 0, 0},
      {"a leading plus", after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu +1/+4", 1}}), 0, 30 * 0.25 / 80},
      {"a plus before a minus", after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu +-1/4", 1}}), 0, 0},
      {"bare points", after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu .5/2.", 1}}), 0, 30 * 0.25 / 80},
      {"cut-off exponent or hexadecimal",
       after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu 1e/4", 1}, {"SUBPROGRESS ppu 0x1p1/4", 1}}), 0, 0},
      {"the smallest doubles", after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu 4.9e-324/1e-323", 1}}), 0,
       30 * 0.5 / 80},
      {"the largest doubles",
       after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu 8.98846567431158e307/1.7976931348623157e308", 1}}), 0,
       30 * 0.5 / 80},
      {"beyond the double range: refused, not made infinite or zero",
       after_plan({{"PROGRESS ppu - x", 0},
                   {"SUBPROGRESS ppu 1/2", 1},
                   {"SUBPROGRESS ppu 1e400/1", 2},
                   {"SUBPROGRESS ppu 1e-400/1", 3},
                   {"SUBPROGRESS ppu 1/1e400", 4},
                   {"SUBPROGRESS ppu -1e-400/1", 5},
                   {"SUBPROGRESS ppu 2e-324/1", 6}}),
       0, 30 * 0.5 / 80},
      {"sub-progress without its pair", after_plan({{"PROGRESS ppu - x", 0}, {"SUBPROGRESS ppu", 1}}), 0, 0},
      {"step done", after_plan({{"STEP-DONE ppu"}}), 0, 30.0 / 80},
      {"step skipped", after_plan({{"STEP-SKIP compile - up to date"}}), 0, 50.0 / 80},
      {"step failed", after_plan({{"PROGRESS ppu - x", 0}, {"ERROR ppu it broke", 500}}), 1000, 0},
      {"planned as not needing work", {{"PLAN 1 ppu ok Translate"}, {"PLAN 2 compile run Compile"}}, 0, 30.0 / 80},
      {"planned twice: the first counts", {{"PLAN 1 ppu run A"}, {"PLAN 1 ppu ok B"}, {"PLAN 2 compile run C"}}, 0, 0},
      {"PLAN with three words", {{"PLAN 1 ppu"}, {"STEP-DONE ppu"}}, 0, 0},
      {"a one-word line", after_plan({{"STEP-DONE"}, {"PROGRESS"}}), 0, 0},
      {"empty and blank lines", after_plan({{""}, {" \t "}}), 0, 0},
      {"unknown step id weighs 1", after_plan({{"PLAN 3 mystery run ?"}, {"STEP-DONE mystery"}}), 0, 1.0 / 81},
      {"unknown id in PROGRESS", after_plan({{"PROGRESS nothing - x", 0}}), 1000, 0},
      {"unknown tags and case",
       after_plan({{"LOG STEP-DONE ppu"}, {"step-done ppu"}, {"DONE ppu"}, {"CHECK fail ppu x"}}), 0, 0},
      {"tabs and runs of blanks", after_plan({{"  STEP-DONE\t\t ppu  \r"}}), 0, 30.0 / 80},
      {"no-break space between words", after_plan({{"STEP-DONE\xC2\xA0ppu"}}), 0, 30.0 / 80},
      {"ids are case-sensitive", after_plan({{"STEP-DONE PPU"}}), 0, 0},
      {"PROGRESS revives a done step", after_plan({{"STEP-DONE ppu", 10}, {"PROGRESS ppu - again", 20}}), 20, 0},
      {"the whole build",
       after_plan(
           {{"PROGRESS ppu - x", 1}, {"STEP-DONE ppu", 2}, {"PROGRESS compile - y", 3}, {"STEP-DONE compile", 4}}),
       5, 1},
  };
  for (const auto& c : cases) {
    // EXPECT_DOUBLE_EQ allows a few ulps, so the tracker's arithmetic can differ slightly from the
    // expected expression, such as 30 * 0.75 / 80.
    EXPECT_DOUBLE_EQ(fed(c.lines).fraction(c.at), c.fraction) << c.what;
  }
}

TEST(StepTracker, KeepsStepsInPlanOrderAndTheCurrentStep) {
  auto tracker = fed(after_plan({{"PROGRESS compile - y", 7},
                                 {"SUBPROGRESS compile 1/4", 8},
                                 {"PROGRESS ppu - x", 9},
                                 {"PROGRESS ppu - still", 12},
                                 {"PROGRESS ghost - z", 13}}));
  // Steps keep plan order: ppu comes first although compile's PROGRESS arrived first, and the
  // ghost line adds no step.
  ASSERT_EQ(tracker.steps().size(), 2u);
  EXPECT_EQ(tracker.steps()[0].id, "ppu");
  EXPECT_EQ(tracker.step("ppu"), (Step{"ppu", 9, 0, StepState::running}));  // a new message keeps the start
  // Compile keeps its start time of 7 and its 1/4 sub-progress after ppu's later lines; the
  // current step is ppu, since its PROGRESS came last.
  EXPECT_EQ(tracker.step("compile"), (Step{"compile", 7, 0.25, StepState::running}));
  EXPECT_FALSE(tracker.step("ghost"));
  EXPECT_EQ(tracker.current(), "ppu");

  // An ERROR makes the step's state error; the next PROGRESS revives it with a new start of 30 and
  // its sub-progress reset to 0.
  tracker.feed("ERROR compile failed", 20);
  EXPECT_EQ(tracker.step("compile")->state, StepState::error);
  tracker.feed("PROGRESS compile - retry", 30);
  EXPECT_EQ(tracker.step("compile"), (Step{"compile", 30, 0, StepState::running}));
}

// A known id answers its row; any other id (the lookup is case-sensitive), and
// no id at all, weighs 1 and shows the checking stage.
TEST(StepTable, LooksUpTheIdAndFallsBack) {
  struct Case {
    std::string_view id;
    double weight;
    std::string_view stage;
  };
  const Case cases[] = {
      {"compile", 50, "Compiling the game (the other long step)"},
      {"Compile", 1, "Checking what the build needs"},
      {"", 1, "Checking what the build needs"},
  };
  // Lookup is exact: "Compile" differs only in case from "compile", yet it falls back to weight 1
  // and the checking text, like the empty id.
  for (const auto& c : cases) {
    EXPECT_EQ(prepare::weight(c.id), c.weight) << c.id;
    EXPECT_EQ(prepare::stage_text(c.id), c.stage) << c.id;
  }
  // With no id at all, the stage text is the same checking text as for an unknown id.
  EXPECT_EQ(prepare::stage_text(std::nullopt), "Checking what the build needs");
}

}  // namespace
