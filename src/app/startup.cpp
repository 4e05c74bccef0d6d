/*
 * Turns the launcher's arguments into the play and exit-with-game flags in the shared state at
 * window start-up, and lets the page take the play request once.
 */
#include "app/startup.h"

#include <algorithm>
#include <utility>

#include "app/requested.h"
#include "core/app_state.h"

namespace app {

void startup_hook(core::App& app, const std::vector<std::string>& args) {
  core::sync_app_icon(app);
  bool play = requested(args);
  // "--exit-with-game" counts only together with "--play".
  bool exit_with_game =
      play && args.size() >= 2 && std::find(args.begin() + 1, args.end(), "--exit-with-game") != args.end();
  app.state.play_request.set(play);
  app.state.exit_with_game.set(exit_with_game);
}

bool take_play_request(core::AppState& state) {
  auto request = state.play_request.lock();
  // std::exchange reads and clears the flag under one lock, so two page calls cannot both see
  // true.
  return std::exchange(*request, false);
}

}  // namespace app
