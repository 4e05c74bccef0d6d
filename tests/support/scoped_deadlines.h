#pragma once

// Header only: link a target that brings q2_tools.

#include "tools/deadlines.h"

namespace testkit {

/// Gives the port's scripts these deadlines until destroyed, so a test sees a
/// hung script ended in seconds; the launcher's own deadlines then come back.
class ScopedDeadlines {
 public:
  explicit ScopedDeadlines(tools::ScriptDeadlines deadlines) { tools::set_script_deadlines(deadlines); }
  ~ScopedDeadlines() { tools::set_script_deadlines({}); }
  ScopedDeadlines(const ScopedDeadlines&) = delete;
  ScopedDeadlines& operator=(const ScopedDeadlines&) = delete;
};

}  // namespace testkit
