#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files_os.h"

namespace platform::os {

// fsync leaves the data in the drive's cache on macOS; F_FULLFSYNC does not,
// but some file systems refuse it, and then fsync is the best there is.
int flush_descriptor(int fd) { return ::fcntl(fd, F_FULLFSYNC) == 0 || ::fsync(fd) == 0 ? 0 : errno; }

const timespec& modified_time(const struct stat& st) { return st.st_mtimespec; }

}  // namespace platform::os
