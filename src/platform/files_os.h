#pragma once

// What the file helpers need that differs between Linux and macOS (internal to platform).

#include <sys/stat.h>

#include <ctime>

namespace platform::os {

/// Writes the open file's data through to the drive; answers 0 or an errno.
int flush_descriptor(int fd);

/// The modification time stat gave.
const timespec& modified_time(const struct stat& st);

}  // namespace platform::os
