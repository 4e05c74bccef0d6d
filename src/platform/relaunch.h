#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

namespace platform {

/// Starts a new instance of the running program, from the path read at start-up
/// (after an update the new bundle's program), with the same arguments, sharing
/// this process's standard streams. Does not wait for it; answers its process id.
std::expected<pid_t, std::string> start_new_instance();

}  // namespace platform
