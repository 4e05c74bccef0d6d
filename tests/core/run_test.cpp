#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "core/app_state.h"
#include "core/command_table.h"
#include "core/run.h"
#include "shell/headless/headless_shell.h"
#include "testkit.h"

namespace {

class Run : public testkit::SandboxTest {
 protected:
  // Runs `run` with these arguments and captures standard error.
  int run(std::vector<std::string> args, const core::WindowMain& window_main) {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    testing::internal::CaptureStderr();
    int status = core::run(static_cast<int>(argv.size()), argv.data(), window_main);
    err = testing::internal::GetCapturedStderr();
    return status;
  }

  static core::WindowMain never_called() {
    return [](core::WindowStart&) -> std::expected<int, std::string> {
      ADD_FAILURE() << "the window started";
      return 0;
    };
  }

  std::string err;
};

TEST_F(Run, WindowlessModesAreNotAvailableYet) {
  EXPECT_EQ(run({"launcher", "--prepare"}, never_called()), 46);
  EXPECT_TRUE(err.starts_with("[launcher] --prepare: ")) << err;

  sandbox.set_env("RECOMPLAUNCHER", " 1 ");
  EXPECT_EQ(run({"launcher", "--play"}, never_called()), 46);
  EXPECT_TRUE(err.starts_with("[launcher] --play: ")) << err;
}

TEST_F(Run, WindowModeHandsTheStartToTheShell) {
  sandbox.set_env("RECOMPLAUNCHER", "true");
  bool started = false;
  auto window_main = [&](core::WindowStart& start) -> std::expected<int, std::string> {
    started = true;
    EXPECT_EQ(&start.commands, &core::command_table());
    EXPECT_FALSE(start.state.play_request.get());
    shell::HeadlessShell shell;
    core::App app{shell, start.state, start.runtime};
    // The real sync would outlive this stack-held shell.
    core::set_icon_sync([](core::App&) {});
    start.startup_hook(app);
    EXPECT_TRUE(start.state.play_request.get());
    EXPECT_TRUE(start.state.exit_with_game.get());
    return 3;
  };
  EXPECT_EQ(run({"launcher", "--exit-with-game", "--play"}, window_main), 3);
  EXPECT_TRUE(started);
  EXPECT_EQ(err, "");
}

TEST_F(Run, ShellFailureEndsWith101) {
  auto window_main = [](core::WindowStart&) -> std::expected<int, std::string> {
    return std::unexpected(std::string("no display"));
  };
  EXPECT_EQ(run({"launcher"}, window_main), 101);
  EXPECT_EQ(err, "error while running the launcher: no display\n");
}

}  // namespace
