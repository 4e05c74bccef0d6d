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
    case StartKind::setup:
      return prepare::prepare_main(start_mode.copy);
    case StartKind::direct_play:
      return game::play_direct(start_mode.copy);
    case StartKind::window:
      break;
  }

  // A "--game" copy is checked and remembered before the window opens.
  prepare::window_game(start_mode.copy);

  // These live until the process ends: detached threads (icon syncs, waiters)
  // may still reach them after the window's loop has returned.
  static auto* const state = new core::AppState;
  static auto* const runtime = new core::Runtime;
  static auto* const wired = new Wiring(wiring(args));
  core::WindowStart start{*state, *runtime, wired->commands, wired->hooks, wired->startup_hook};
  auto status = window_main(start);
  if (!status) {
    std::fputs(fmt::format("error while running the launcher: {}\n", status.error()).c_str(), stderr);
    return 101;
  }
  return *status;
}

}  // namespace app
