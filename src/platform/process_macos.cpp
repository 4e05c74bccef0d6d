#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process_os.h"

namespace platform::os {

// macOS has no pipe2. The gap between pipe and fcntl is harmless because every
// spawn also closes all descriptors it was not given (POSIX_SPAWN_CLOEXEC_DEFAULT).
int cloexec_pipe(int ends[2]) {
  if (::pipe(ends) != 0) return errno;
  for (int i = 0; i < 2; ++i) {
    if (::fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0) {
      int err = errno;
      ::close(ends[0]);
      ::close(ends[1]);
      return err;
    }
  }
  return 0;
}

// The child keeps only the descriptors the file actions name (its three
// standard streams); every other one is closed as if it were close-on-exec.
short extra_spawn_flags() { return POSIX_SPAWN_CLOEXEC_DEFAULT; }

// POSIX_SPAWN_CLOEXEC_DEFAULT already closes them.
int close_the_rest(posix_spawn_file_actions_t*) { return 0; }

int keep_inherited(posix_spawn_file_actions_t* actions, int fd) {
  return posix_spawn_file_actions_addinherit_np(actions, fd);
}

}  // namespace platform::os
