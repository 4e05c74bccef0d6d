#pragma once

// A running headless shell with a fresh AppState, behind a temporary HOME: the
// main-thread hand-offs of the icon code go through its loop.

#include <filesystem>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "core/shell.h"
#include "shell/headless/headless_shell.h"
#include "testkit.h"

class AppTest : public testkit::SandboxTest {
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

  /// Writes "launcher.json" with the icon setting and the user's copies.
  void write_settings(bool game_icon, const std::vector<std::filesystem::path>& copies);

  /// The composed icon's place in the data folder.
  std::filesystem::path composed() const { return sandbox.data_root() / "app-icon.png"; }

  shell::HeadlessShell shell;
  core::AppState state;
  core::Runtime runtime{1, 1};
  core::App app{shell, state, runtime};

 private:
  std::thread m_loop;
};
