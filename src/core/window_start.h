#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/router.h"
#include "core/shell.h"

namespace core {

/// What the launcher hands the window shell in window mode, and where the shell
/// is kept once built. Its owner keeps it, and what it refers to, until the run
/// time has ended: the run time's tasks and threads reach the shell through the
/// application handle, also after the loop has ended.
struct WindowStart {
  AppState& state;
  Runtime& runtime;
  const std::vector<Command>& commands;
  const Hooks& hooks;
  /// The shell calls this once, after the application is built and before its loop runs.
  std::function<void(App&)> startup_hook;
  /// The window's shell, set by the window main.
  std::unique_ptr<Shell> shell;
};

/// Builds the window shell around `start`, keeps it in `start.shell` and runs its
/// loop on this thread. It answers the exit status, or the shell's error when it
/// could not be built or run. It owns the 8 MiB context thread and its exit-101 path.
using WindowMain = std::function<std::expected<int, std::string>(WindowStart&)>;

}  // namespace core
