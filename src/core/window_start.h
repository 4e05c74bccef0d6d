#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/router.h"

namespace core {

/// What the launcher hands the window shell in window mode. Everything it refers
/// to lives until the process ends.
struct WindowStart {
  AppState& state;
  Runtime& runtime;
  const std::vector<Command>& commands;
  const Hooks& hooks;
  /// The shell calls this once, after the application is built and before its loop runs.
  std::function<void(App&)> startup_hook;
};

/// Builds the window shell around `start` and runs its loop on this thread. It
/// answers the exit status, or the shell's error when it could not be built or run.
/// It owns the 8 MiB context thread and its exit-101 path.
using WindowMain = std::function<std::expected<int, std::string>(WindowStart&)>;

}  // namespace core
