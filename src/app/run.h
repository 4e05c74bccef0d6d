#pragma once

#include "core/window_start.h"

namespace app {

/// The direct-play flag from the value of RECOMPLAUNCHER (null when unset): on
/// only when the value is valid UTF-8 and, trimmed of white space, exactly "1".
bool launcher_flag(const char* value);

/// The launcher's whole life: picks the mode from the arguments and
/// RECOMPLAUNCHER, and in window mode hands the main thread to `window_main`
/// with a new state, run time and wiring, which end when `run` returns.
/// Answers the process exit status.
int run(int argc, char** argv, const core::WindowMain& window_main);

}  // namespace app
