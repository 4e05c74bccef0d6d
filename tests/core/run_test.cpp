/*
 * Tests `app::run`, the launcher's entry point, called with an argv and a `WindowMain` callback.
 * With "--prepare", `run` runs a windowless setup that writes progress to standard output.
 * Otherwise it hands the callback a `core::WindowStart` holding the command table, state, runtime,
 * hooks and start-up hook, and returns the callback's code after the runtime's threads end. If the
 * callback fails, `run` returns 101 and writes the failure to standard error. The fixture turns
 * strings into argv and captures standard error into `err`.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "app/command_table.h"
#include "app/run.h"
#include "shell/headless/headless_shell.h"
#include "testkit.h"

namespace {

using platform::Json;

class Run : public testkit::SandboxTest {
 protected:
  // Runs `run` with these arguments and captures standard error.
  int run(std::vector<std::string> args, const core::WindowMain& window_main) {
    // The argv pointers point into `args`' strings, which live until `run` returns.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    testing::internal::CaptureStderr();
    int status = app::run(static_cast<int>(argv.size()), argv.data(), window_main);
    err = testing::internal::GetCapturedStderr();
    return status;
  }

  // Gives a window callback that fails the test if `run` ever opens the window.
  static core::WindowMain never_called() {
    return [](core::WindowStart&) -> std::expected<int, std::string> {
      ADD_FAILURE() << "the window started";
      return 0;
    };
  }

  std::string err;
};

// "--prepare" runs the windowless setup in place of the window, whatever else is given.
TEST_F(Run, PrepareRunsTheWindowlessSetup) {
  sandbox.set_env("RECOMPLAUNCHER", "1");
  testing::internal::CaptureStdout();
  // "--prepare" wins over "--play"; the progress text and an "Exit code 40" line show the setup
  // ran instead of the window.
  EXPECT_EQ(run({"launcher", "--play", "--prepare"}, never_called()), 40);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.starts_with("progress 0.000 Checking your copy of the game\n")) << out;
  EXPECT_NE(out.find("\nExit code 40: "), std::string::npos) << out;
}

// "--play" without the launcher flag opens the window; the page then takes the request once.
TEST_F(Run, WindowModeHandsTheStartToTheShell) {
  // Both the unset flag and "01" are treated as no launcher flag, so each pass opens the window.
  for (auto flag : {std::optional<std::string>(), std::optional<std::string>("01")}) {
    sandbox.set_env("RECOMPLAUNCHER", flag);
    std::vector<Json> answers;
    auto window_main = [&](core::WindowStart& start) -> std::expected<int, std::string> {
      EXPECT_EQ(start.commands.size(), app::command_table().size());
      EXPECT_TRUE(start.hooks.sync_icon);
      EXPECT_FALSE(start.state.play_request.get());
      shell::HeadlessShell shell;
      core::App app{shell, start.state, start.runtime, &start.hooks};
      // The start-up hook applies "--exit-with-game" to the state; the state shows no play request
      // before the page takes one.
      start.startup_hook(app);
      EXPECT_TRUE(start.state.exit_with_game.get());
      std::thread page([&] {
        // Asks twice: the first request gives true and the second false, so the "--play" request
        // is handed out once only.
        for (int i = 0; i < 2; ++i) {
          auto answer = shell.invoke(start.commands, app, "take_play_request", Json::object()).get();
          answers.push_back(answer.result.value_or(Json("refused")));
        }
        // Ends `shell.run()` with 3, which becomes the exit code of `run`.
        shell.quit(3);
      });
      int code = shell.run();
      page.join();
      start.runtime.wait_for_threads();  // the start-up hook's icon sync uses this shell
      return code;
    };
    EXPECT_EQ(run({"launcher", "--exit-with-game", "--play"}, window_main), 3) << flag.value_or("(unset)");
    EXPECT_EQ(answers, (std::vector<Json>{true, false}));
    EXPECT_EQ(err, "");
  }
}

// The launcher ends with `run`, and its run time first waits for the threads
// it started, with the state still whole.
TEST_F(Run, WindowModeEndsAfterTheThreadsItStarted) {
  std::atomic<bool> finished{false};
  auto window_main = [&](core::WindowStart& start) -> std::expected<int, std::string> {
    // The thread sleeps and then writes to the state. `finished` being true after `run` returns
    // shows `run` waited for it before the state went away.
    EXPECT_TRUE(start.runtime.start_thread([&finished, &state = start.state] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      state.play_request.set(true);
      finished = true;
    }));
    return 0;
  };
  EXPECT_EQ(run({"launcher"}, window_main), 0);
  EXPECT_TRUE(finished);
}

TEST_F(Run, ShellFailureEndsWith101) {
  auto window_main = [](core::WindowStart&) -> std::expected<int, std::string> {
    return std::unexpected(std::string("no display"));
  };
  // A failed window start gives 101 and an error line that includes the callback's message.
  EXPECT_EQ(run({"launcher"}, window_main), 101);
  EXPECT_EQ(err, "error while running the launcher: no display\n");
}

}  // namespace
