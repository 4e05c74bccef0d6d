#pragma once

// A fresh AppState and run time behind a headless shell whose main loop runs on
// a thread of its own: code that hands work to the main thread can be driven as
// in the window. Link q2_shell_headless to use it.

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/app_state.h"
#include "core/router.h"
#include "core/runtime.h"
#include "core/shell.h"
#include "shell/headless/headless_shell.h"
#include "testkit.h"

namespace testkit {

struct RunningApp {
  explicit RunningApp(unsigned task_threads = 4, unsigned blocking_threads = 8)
      : runtime(task_threads, blocking_threads) {}
  ~RunningApp() {
    runtime.join();
    stop_main_loop();
  }
  RunningApp(const RunningApp&) = delete;
  RunningApp& operator=(const RunningApp&) = delete;

  /// Ends the main loop; later hand-offs are refused.
  void stop_main_loop() {
    if (!main_loop.joinable()) return;
    shell.quit(0);
    main_loop.join();
  }

  /// Waits until the main loop has run every step handed to it so far.
  void drain_main_loop() {
    core::run_on_main_and_wait(shell, [] {});
  }

  /// Calls a command as the page would; nullopt when no answer came in time.
  std::optional<shell::Answer> call(const std::vector<core::Command>& table, std::string name,
                                    platform::Json args = platform::Json::object()) {
    return wait(shell.invoke(table, app, std::move(name), std::move(args)));
  }

  static std::optional<shell::Answer> wait(std::future<shell::Answer> answer) {
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
    try {
      return answer.get();
    } catch (const std::future_error&) {
      return std::nullopt;
    }
  }

  shell::HeadlessShell shell;
  core::AppState state;
  core::Runtime runtime;
  core::App app{shell, state, runtime};
  std::thread main_loop{[this] { shell.run(); }};
};

/// A running app in a temporary HOME; TearDown ends the main loop.
class RunningAppTest : public SandboxTest, public RunningApp {
 protected:
  RunningAppTest() : RunningApp(1, 1) {}
  void TearDown() override { stop_main_loop(); }
};

}  // namespace testkit
