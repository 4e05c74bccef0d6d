#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "core/router.h"

namespace core {

class Shell;
class Runtime;
struct AppState;

/// What `run` hands the window shell in window mode.
struct WindowStart {
  AppState& state;
  Runtime& runtime;
  const std::vector<Command>& commands;
  /// The shell calls this once, after the application is built and before its loop runs.
  std::function<void(App&)> startup_hook;
};

/// Builds the window shell around `start` and runs its loop on this thread. It
/// answers the exit status, or the shell's error when it could not be built or run.
/// It owns the 8 MiB context thread and its exit-101 path.
using WindowMain = std::function<std::expected<int, std::string>(WindowStart&)>;

/// The direct-play flag from the value of RECOMPLAUNCHER (null when unset): on
/// only when the value is valid UTF-8 and, trimmed of white space, exactly "1".
bool launcher_flag(const char* value);

/// The launcher's whole life: picks the mode from the arguments and
/// RECOMPLAUNCHER, and in window mode hands the main thread to `window_main`.
/// Answers the process exit status.
int run(int argc, char** argv, const WindowMain& window_main);

}  // namespace core
