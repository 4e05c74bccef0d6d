#pragma once

// The rebuild script's step lines ("PLAN", "PROGRESS", "SUBPROGRESS",
// "STEP-DONE", "STEP-SKIP", "ERROR", ...) and the tracker that turns them into
// one rising fraction of the script's work.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prepare {

/// How much a step counts toward the whole build: compile 50, ppu 30, ...; 1 for an unknown id.
double weight(std::string_view id);

/// What the windowless setup shows while the step is the current one (or while none is).
std::string_view stage_text(std::optional<std::string_view> id);

enum class StepState { planned, running, done, error };

/// One planned step.
struct Step {
  std::string id;
  double started = 0;  // seconds since the script started, when the step last began running
  double sub = 0;      // 0 to 1, the part done as the script reported it
  StepState state = StepState::planned;

  bool operator==(const Step&) const = default;
};

/// Follows the step lines of one run.
class StepTracker {
 public:
  /// Takes one line (colour sequences already removed) seen `t` seconds after the start.
  void feed(std::string_view line, double t);

  /// The step with this id, if it was planned.
  std::optional<Step> step(std::string_view id) const;

  /// The part of the script's work done at time `t`, 0 to 1: done steps count
  /// whole, a running one by its own report or by a time estimate, whichever is more.
  double fraction(double t) const;

  const std::vector<Step>& steps() const { return m_steps; }
  /// The step of the latest PROGRESS line for a planned step.
  const std::optional<std::string>& current() const { return m_current; }

 private:
  Step* find(std::string_view id);

  std::vector<Step> m_steps;
  std::optional<std::string> m_current;
};

}  // namespace prepare
