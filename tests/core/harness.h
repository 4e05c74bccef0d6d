#pragma once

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
#include "shell/headless/headless_shell.h"

// The core behind a headless shell whose main loop runs on a thread of its own.
struct Harness {
  shell::HeadlessShell shell;
  core::AppState state;
  core::Runtime runtime;
  core::App app{shell, state, runtime};
  std::thread main_loop{[this] { shell.run(); }};

  ~Harness() {
    runtime.join();
    shell.quit(0);
    main_loop.join();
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
};
