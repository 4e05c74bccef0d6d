#pragma once

#include <expected>
#include <string>

#include "core/run.h"

namespace shell::wx {

/// The window mode's main: builds the application context on a thread with an
/// 8 MiB stack, opens the window and runs its loop on this thread until the
/// application quits. Answers the exit code, or the shell's error when it could
/// not be built or run. A context that cannot be built ends start-up with 101.
std::expected<int, std::string> run_window(core::WindowStart& start);

}  // namespace shell::wx
