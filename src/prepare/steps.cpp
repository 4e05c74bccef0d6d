/*
 * Turns the rebuild script's step lines into one progress fraction. A table gives each known step
 * id a weight and a stage sentence. feed parses PLAN, PROGRESS, SUBPROGRESS, STEP-DONE, STEP-SKIP
 * and ERROR lines into a list of Steps in plan order. A step must be planned by a PLAN line before
 * its other lines count. fraction sums the weights of done steps plus each running step's share
 * and divides by the weights of all planned steps.
 */
#include "prepare/steps.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/decimal.h"
#include "platform/utf8.h"

namespace prepare {
namespace {

struct StepKind {
  std::string_view id;
  double weight;
  std::string_view stage;
};

// The weights sum to 95.3, and compile and ppu alone make up 80 of it.
constexpr std::array<StepKind, 11> step_kinds{{
    {"toolkit", 3, "Setting up the toolkit (lanternix)"},
    {"venv", 3, "Setting up Python for the translators"},
    {"game", 2, "Copying your game's files"},
    {"pup", 1, "Taking the firmware out of PS3UPDAT.PUP"},
    {"port", 0.2, "Copying the port's sources"},
    {"firmware", 2, "Translating the firmware"},
    {"ppu", 30, "Translating the game's code (the longest step)"},
    {"spu", 1, "Translating the SPU programs"},
    {"jobs", 3, "Translating the SPU job modules"},
    {"compile", 50, "Compiling the game (the other long step)"},
    {"finish", 0.1, "Finishing the install"},
}};

// Shown when there is no step id or an id the table does not know.
constexpr std::string_view checking_stage = "Checking what the build needs";

const StepKind* kind_of(std::string_view id) {
  auto it = std::ranges::find(step_kinds, id, &StepKind::id);
  return it == step_kinds.end() ? nullptr : &*it;
}

// A decimal number in the common floating-point syntax ("3", "2.5", "1e3", "+4").
std::optional<double> number(std::string_view text) {
  // Drops a leading plus so the parser takes "+4". A "+-" prefix is left alone and so stays
  // invalid, and a lone "+" is passed on unchanged.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return platform::parse_double(text);
}

// The running step's share by time alone: half after 120 s, never above 0.9.
double time_estimate(double elapsed) {
  elapsed = std::max(elapsed, 0.0);
  // Example: after 120 s this gives 120/240 = 0.5, after 360 s 0.75. From 1080 s on it is capped
  // at 0.9, so time alone never finishes a step.
  return std::min(elapsed / (elapsed + 120), 0.9);
}

}  // namespace

double weight(std::string_view id) {
  const StepKind* kind = kind_of(id);
  // An unknown id still counts, with weight 1.
  return kind ? kind->weight : 1;
}

std::string_view stage_text(std::optional<std::string_view> id) {
  const StepKind* kind = id ? kind_of(*id) : nullptr;
  return kind ? kind->stage : checking_stage;
}

Step* StepTracker::find(std::string_view id) {
  auto it = std::ranges::find(m_steps, id, &Step::id);
  return it == m_steps.end() ? nullptr : &*it;
}

std::optional<Step> StepTracker::step(std::string_view id) const {
  auto it = std::ranges::find(m_steps, id, &Step::id);
  if (it == m_steps.end()) return std::nullopt;
  return *it;
}

void StepTracker::feed(std::string_view line, double t) {
  const auto words = platform::words(line);
  if (words.size() < 2) return;
  const std::string_view tag = words[0];
  const std::string_view id = words[1];

  if (tag == "PLAN") {
    // PLAN <id> <mode>: a repeated id is ignored, so the first plan wins. Any mode other than
    // "run" marks the step done from the start, counting it whole.
    if (words.size() < 4 || find(words[2])) return;
    m_steps.push_back({std::string(words[2]), t, 0, words[3] == "run" ? StepState::planned : StepState::done});
  } else if (tag == "PROGRESS") {
    Step* step = find(id);
    if (!step) return;
    // A step already running keeps its start time and sub. A planned, done or failed one restarts
    // at time t with sub 0.
    if (step->state != StepState::running) *step = {step->id, t, 0, StepState::running};
    m_current = step->id;
  } else if (tag == "SUBPROGRESS") {
    Step* step = find(id);
    // Example: "SUBPROGRESS ppu 3/12" sets sub to 0.25; a pair without a slash is ignored.
    if (!step || words.size() < 3) return;
    const std::string_view pair = words[2];
    const auto slash = pair.find('/');
    if (slash == std::string_view::npos) return;
    const auto done = number(pair.substr(0, slash));
    const auto total = number(pair.substr(slash + 1));
    // A total that is zero, negative or NaN rejects the line; the negated test also catches NaN.
    if (!done || !total || !(*total > 0)) return;
    // NaN ("nan", or inf/inf) would poison the fraction for good.
    const double part = *done / *total;
    if (!std::isnan(part)) step->sub = std::clamp(part, 0.0, 1.0);
  } else if (tag == "STEP-DONE" || tag == "STEP-SKIP") {
    if (Step* step = find(id)) step->state = StepState::done;
  } else if (tag == "ERROR") {
    if (Step* step = find(id)) step->state = StepState::error;
  }
}

double StepTracker::fraction(double t) const {
  double total = 0;
  double done = 0;
  for (const Step& step : m_steps) {
    const double w = weight(step.id);
    total += w;
    if (step.state == StepState::done) done += w;
    // A failed step adds nothing here but its weight stays in the total, so the fraction stops
    // short of 1.
    if (step.state == StepState::running) done += w * std::max(step.sub, time_estimate(t - step.started));
  }
  // With nothing planned the fraction is 0.
  return total > 0 ? done / total : 0;
}

}  // namespace prepare
