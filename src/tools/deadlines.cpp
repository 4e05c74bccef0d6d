/*
 * Keeps the process-wide script deadlines behind one mutex: readers get a copy, and tests replace
 * the whole struct.
 */
#include "tools/deadlines.h"

#include <mutex>

namespace tools {
namespace {

std::mutex deadlines_mutex;
ScriptDeadlines deadlines;

}  // namespace

ScriptDeadlines script_deadlines() {
  std::lock_guard lock(deadlines_mutex);
  return deadlines;
}

void set_script_deadlines(ScriptDeadlines replacement) {
  std::lock_guard lock(deadlines_mutex);
  deadlines = replacement;
}

}  // namespace tools
