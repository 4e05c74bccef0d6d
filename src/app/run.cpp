#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/mode.h"
#include "app/wiring.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "game/direct_play.h"
#include "platform/self.h"
#include "platform/utf8.h"
#include "prepare/copy_check.h"
#include "prepare/setup_mode.h"

namespace app {
namespace {

std::vector<std::string> args_of(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// Window mode's launcher: the shared state, the wiring, the window's start
// (which keeps its shell) and the run time that the commands and their threads
// use. The run time is declared last so it ends first: it waits for its tasks
// and threads while the rest is whole.
struct Launcher {
  explicit Launcher(std::vector<std::string> args) : wiring(app::wiring(std::move(args))) {}

  core::AppState state;
  Wiring wiring;
  core::WindowStart start{state, runtime, wiring.commands, wiring.hooks, wiring.startup_hook};
  core::Runtime runtime;
};

}  // namespace

bool launcher_flag(const char* value) {
  if (value == nullptr) return false;
  std::string_view text(value);
  return platform::is_utf8(text) && platform::trim(text) == "1";
}

int run(int argc, char** argv, const core::WindowMain& window_main) {
  // Read before anything can move the bundle (an update swaps it).
  (void)platform::executable_path();
  const auto args = args_of(argc, argv);
  const auto start_mode = mode(args, launcher_flag(std::getenv("RECOMPLAUNCHER")));
  switch (start_mode.kind) {
    case StartKind::setup: return prepare::prepare_main(start_mode.copy);
    case StartKind::direct_play: return game::play_direct(start_mode.copy);
    case StartKind::window: break;
  }

  // A "--game" copy is checked and remembered before the window opens.
  prepare::window_game(start_mode.copy);

  Launcher launcher(args);
  auto status = window_main(launcher.start);
  if (!status) {
    std::fputs(fmt::format("error while running the launcher: {}\n", status.error()).c_str(), stderr);
    return 101;
  }
  return *status;
}

}  // namespace app
