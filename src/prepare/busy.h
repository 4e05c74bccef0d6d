#pragma once

// Whether something else is busy with the game before a windowless mode goes
// on: another windowless setup (seen by its lock on "prepare.lock"), the built
// game and a rebuild (both seen in the system's process list).

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/process_list.h"
#include "platform/unique_fd.h"

namespace prepare {

/// The setup lock is ours while this open file lives.
struct LockHeld {
  platform::UniqueFd file;
};
/// Another process holds the setup lock.
struct LockBusy {};
/// The lock could not be asked for: "{path}: {system error}".
struct LockFailed {
  std::string message;
};
using LockResult = std::variant<LockHeld, LockBusy, LockFailed>;

/// Takes the exclusive lock on the data folder's "prepare.lock" without waiting.
/// The file is close-on-exec, so no child keeps the lock alive.
LockResult take_lock();

/// The process list's lines for this field, each trimmed (empty lines kept).
std::vector<std::string> process_lines(platform::ProcessField field);

/// Whether an executable path is the built game's (checkout or app bundle form).
bool is_game_executable(std::string_view comm);

/// Whether a command line is a rebuild by the port's script, and not one of
/// its quick runs ("--check-json", "--dry-run", "--list-steps").
bool is_rebuild_command(std::string_view args);

/// Whether the built game runs.
bool game_running();

/// Whether a rebuild runs, started from the window or from a terminal.
bool rebuild_running();

}  // namespace prepare
