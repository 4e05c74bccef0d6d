#pragma once

#include <expected>
#include <functional>
#include <string>

#include "core/window_start.h"
#include "shell/wx/context.h"

namespace shell::wx {

/// Builds the application context on a thread with an 8 MiB stack, opens the
/// window (its shell kept in `start.shell`) and runs its loop on this thread
/// until the application quits. Answers the exit code, or the shell's error when
/// it could not be built or run. A context that cannot be built ends start-up with 101.
std::expected<int, std::string> run_window(core::WindowStart& start);

/// The launcher's window mode: `run_window`, then the process ends with the exit
/// code without waiting for the run time. Answers only the shell's error.
std::expected<int, std::string> window_main(core::WindowStart& start);

/// Runs `build` on a thread named for the generated application context, with an
/// 8 MiB stack, and waits for it. When the thread cannot be created or `build`
/// fails, writes that one line to standard error and answers exit status 101.
std::expected<AppContext, int> build_on_context_thread(
    const std::function<std::expected<AppContext, std::string>()>& build);

}  // namespace shell::wx
