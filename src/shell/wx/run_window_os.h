#pragma once

// What run_window.cpp needs that differs between GTK and macOS.

namespace shell::wx::os {

/// Names the calling thread as debuggers and crash reports show it.
void name_this_thread(const char* name);

/// The text of the failure to start the window system.
const char* window_system_failed();

}  // namespace shell::wx::os
