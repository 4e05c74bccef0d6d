/*
 * The game's command rows: each name maps to a handler that runs on the main thread, reads its
 * arguments, calls the play, stop, preview or log code and answers JSON, null for a stop. The
 * handlers keep no state of their own; whatever they reach goes through the application handle or
 * its state.
 */
#include "game/commands.h"

#include "core/app.h"
#include "core/settings.h"
#include "game/game_log.h"
#include "game/launch_preview.h"
#include "game/play.h"
#include "platform/try.h"

namespace game {
namespace {

using core::Args;
using core::Result;

Result start(const Args& args, core::App& app) {
  // An absent flag starts a normal, non-diagnostic play.
  Q2_TRY(auto diagnostic, args.optional_boolean("diagnostic"));
  Q2_TRY(auto started, play(app, diagnostic.value_or(false)));
  return to_json(started);
}

Result stop(const Args&, core::App& app) {
  stop_game(app.state);
  return platform::Json(nullptr);
}

Result preview(const Args& args, core::App&) {
  Q2_TRY(auto settings, args.settings("settings"));
  Q2_TRY(auto line, launch_preview(settings));
  return platform::Json(line);
}

Result read_log(const Args& args, core::App& app) {
  // An absent limit stays empty, so the reader's own default applies.
  Q2_TRY(auto max_bytes, args.optional_u64("maxBytes"));
  Q2_TRY(auto log, read_game_log(app.state, max_bytes));
  return to_json(log);
}

}  // namespace

std::vector<core::Command> commands() {
  using core::Runs;
  return {
      {"play", Runs::main, start},
      {"stop_game", Runs::main, stop},
      {"launch_preview", Runs::main, preview},
      {"log_paths", Runs::main, [](const Args&, core::App& app) -> Result { return log_paths(app.state); }},
      {"read_game_log", Runs::main, read_log},
  };
}

}  // namespace game
