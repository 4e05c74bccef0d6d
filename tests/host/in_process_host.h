#pragma once

#include <thread>

#include "app/command_table.h"
#include "core/app.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "shell/headless/headless_shell.h"
#include "tests/host/loopback_host.h"

namespace test_host {

/// The launcher's command table behind a headless shell and a loopback host in
/// the test's own process, so a test can set the shared state directly. The
/// main loop runs on a thread of its own; call `host.start(0)` for the port.
struct InProcessHost {
  shell::HeadlessShell shell;
  core::AppState state;
  core::Runtime runtime;
  core::App app{shell, state, runtime};
  std::thread loop{[this] { shell.run(); }};
  LoopbackHost host{shell, app, app::command_table(), std::nullopt};

  ~InProcessHost() {
    host.stop();
    runtime.join();
    shell.quit(0);
    loop.join();
  }
};

}  // namespace test_host
