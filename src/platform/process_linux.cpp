#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process_os.h"

namespace platform::os {

int cloexec_pipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0 ? 0 : errno; }

short extra_spawn_flags() { return 0; }

// Descriptors a library opened without close-on-exec (a socket of the window's
// toolkit) would otherwise reach every child.
int close_the_rest(posix_spawn_file_actions_t* actions) { return posix_spawn_file_actions_addclosefrom_np(actions, 3); }

// Descriptors without close-on-exec stay open across exec by themselves.
int keep_inherited(posix_spawn_file_actions_t*, int) { return 0; }

}  // namespace platform::os
