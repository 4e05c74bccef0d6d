#pragma once

// What process.cpp needs that differs between Linux and macOS (internal to platform).

#include <spawn.h>

namespace platform::os {

/// A pipe whose two ends are close-on-exec from the start; answers 0 or an errno.
int cloexec_pipe(int ends[2]);

/// posix_spawn flags this system adds to every spawn.
short extra_spawn_flags();

/// Closes in the child every descriptor above the standard streams that the
/// spawn flags do not already close. Added after the streams are routed.
int close_the_rest(posix_spawn_file_actions_t* actions);

/// Keeps the parent's descriptor `fd` open in the child as it is.
int keep_inherited(posix_spawn_file_actions_t* actions, int fd);

}  // namespace platform::os
