#pragma once

// How long a run of one of the port's scripts may last before the launcher
// takes it for hung, ends it and says so: far beyond a real run, so that a
// hung script cannot hold a task thread, or the windowless setup, for ever.

#include <chrono>

namespace tools {

struct ScriptDeadlines {
  std::chrono::seconds check{120};   // rebuild.py --check-json: seconds in a real run
  std::chrono::seconds triage{600};  // log_triage.py, which reads a whole session's log
};

/// The deadlines in force (process-wide; safe to read from any thread).
ScriptDeadlines script_deadlines();

/// Replaces them; for tests.
void set_script_deadlines(ScriptDeadlines deadlines);

}  // namespace tools
