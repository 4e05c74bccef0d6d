#pragma once

// A running app in a temporary HOME with a fake built install, for starting the
// fake game. Every test waits for each game it started to end (TearDown stops
// what still runs), so no waiter outlives the app.

#include <signal.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "core/watched_child.h"
#include "game/debug_session.h"
#include "fixtures.h"
#include "running_app.h"

namespace game_test {

class GameTest : public testkit::RunningAppTest {
 protected:
  void TearDown() override {
    if (auto pid = state.game_pid.get()) core::kill_tree(*pid);
    // A game that made the app quit has run its waiter to the end.
    EXPECT_TRUE(testkit::wait_until([&] { return exit_codes().size() >= started || shell.quit_code(); },
                                    std::chrono::seconds(30)));
    // A debug session's waiter goes on after "game-exit" until "report-changed".
    EXPECT_TRUE(testkit::wait_until([&] { return report_changes() >= debug_started; }, std::chrono::seconds(60)));
    runtime.wait_for_threads();
    game::debug::set_timing({});
    RunningAppTest::TearDown();
  }

  /// A built install whose game runs `script` in sh, remembered in the settings.
  testkit::FakeInstall install_game(const std::string& script, core::Settings settings = core::Settings::defaults()) {
    testkit::InstallOptions options;
    options.game_script = script;
    auto install = testkit::make_install(sandbox.root() / "install", options);
    settings.install_dir = install.dir.string();
    EXPECT_TRUE(core::write_settings(settings));
    return install;
  }

  /// The "game-exit" codes delivered so far, in order.
  std::vector<int> exit_codes() const {
    std::vector<int> codes;
    for (const auto& event : shell.events()) {
      if (event.name == "game-exit") codes.push_back(event.payload.get<int>());
    }
    return codes;
  }

  /// The "report-changed" events delivered so far.
  std::size_t report_changes() const {
    std::size_t count = 0;
    for (const auto& event : shell.events()) count += event.name == "report-changed" ? 1 : 0;
    return count;
  }

  /// Waits until `count` games have sent "game-exit".
  bool wait_for_exits(std::size_t count) {
    return testkit::wait_until([&] { return exit_codes().size() >= count; }, std::chrono::seconds(30));
  }

  /// Games started by the test; TearDown waits for as many exits.
  std::size_t started = 0;
  /// Of them, those started in debug mode.
  std::size_t debug_started = 0;
};

}  // namespace game_test
