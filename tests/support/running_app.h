#pragma once

// A fresh AppState and run time behind a headless shell whose main loop runs on
// a thread of its own, in a temporary HOME: code that hands work to the main
// thread can be driven as in the window. Link q2_shell_headless to use it.

#include <thread>

#include "core/app.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "core/shell.h"
#include "shell/headless/headless_shell.h"
#include "testkit.h"

namespace testkit {

class RunningAppTest : public SandboxTest {
 protected:
  void SetUp() override { m_loop = std::thread([this] { shell.run(); }); }
  void TearDown() override { stop_main_loop(); }

  /// Ends the main loop; later hand-offs are refused.
  void stop_main_loop() {
    if (!m_loop.joinable()) return;
    shell.quit(0);
    m_loop.join();
  }

  /// Waits until the main loop has run every step handed to it so far.
  void drain_main_loop() { core::run_on_main_and_wait(shell, [] {}); }

  shell::HeadlessShell shell;
  core::AppState state;
  core::Runtime runtime{1, 1};
  core::App app{shell, state, runtime};

 private:
  std::thread m_loop;
};

}  // namespace testkit
