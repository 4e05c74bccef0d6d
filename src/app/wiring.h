#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/router.h"

namespace app {

/// The launcher's start-up wiring: what the window and the loopback test host
/// both run, so they differ only in their shell.
struct Wiring {
  std::vector<core::Command> commands;
  core::Hooks hooks;
  /// Called once the application is built, before the shell's loop runs.
  std::function<void(core::App&)> startup_hook;
};

/// The wiring for the launcher's own arguments (program name first).
Wiring wiring(std::vector<std::string> args);

}  // namespace app
