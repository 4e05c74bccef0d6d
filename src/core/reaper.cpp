/*
 * Reaps a child on a run-time thread watching the ending token, or waits inline when no thread
 * starts.
 */
#include "core/reaper.h"

#include "core/runtime.h"
#include "platform/process.h"

namespace core {

void reap_in_background(Runtime& runtime, pid_t pid) {
  auto started = runtime.start_thread([pid, ending = runtime.ending()] { platform::reap_unless_stopped(pid, ending); });
  if (!started) platform::wait_exit(pid);
}

}  // namespace core
