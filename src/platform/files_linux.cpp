/*
 * Linux forms of the os helpers: fsync for flushing, st_mtim for the modification time.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/files_os.h"

namespace platform::os {

int flush_descriptor(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

const timespec& modified_time(const struct stat& st) { return st.st_mtim; }

}  // namespace platform::os
