#pragma once

#include <sys/types.h>

namespace core {

class Runtime;

/// Reaps a child that nobody else waits for (`open`, Apple's installer) on a
/// thread of the run time, so it never lingers as a zombie. The run time counts
/// the thread but does not wait for the child when it ends: a child still
/// running then is left to the system, which reaps it once the launcher has
/// exited. Without a thread to spare the child is waited for here.
void reap_in_background(Runtime& runtime, pid_t pid);

}  // namespace core
