#pragma once

// Starting the built game from the page, watching it until it ends, stopping it.

#include <expected>
#include <optional>
#include <string>

#include "platform/json.h"

namespace core {
struct App;
struct AppState;
}  // namespace core

namespace game {

/// The answer of `play`.
struct PlayStarted {
  std::string log;                          // the log file of this start
  std::optional<std::string> backup;        // the before-play backup made, if any
  std::optional<std::string> backup_error;  // why the backup failed, if it did
  std::optional<std::string> report;        // the report folder of a debug-mode start
};

/// {"log","backup","backupError","report"}
platform::Json to_json(const PlayStarted& started);

/// Starts the game in a process group of its own with both output streams in
/// its log, after a before-play save backup, and watches it: when it ends the
/// stored id is cleared and "game-exit" sent. Holds `game_pid` from its
/// running-game check until the new process id is stored.
std::expected<PlayStarted, std::string> play(core::App& app, bool diagnostic);

/// Asks the running game's process group to end; nothing when no game runs.
/// The id stays stored until the waiter has seen the game end.
void stop_game(core::AppState& state);

}  // namespace game
