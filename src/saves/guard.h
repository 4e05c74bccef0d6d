#pragma once

// Every page command that changes saves runs inside `with_saves`, which refuses
// while the game runs and holds the running-game lock for the whole change.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/app_state.h"
#include "core/game_guard.h"
#include "saves/slots.h"

namespace saves {

/// The refusal while the game runs.
inline constexpr std::string_view game_running_error = "the game is running: close it before changing saves";

/// What a guarded operation is given: the locations as the settings are now, and the clock.
struct SaveContext {
  Locations locations;
  std::uint64_t now = 0;
};

/// Reads the settings and the clock for a guarded operation.
SaveContext save_context();

/// Runs `operation(SaveContext)` holding `game_pid`; refuses when a game id is
/// stored or the game's process runs. `operation` returns std::expected<T, std::string>.
template <class Operation>
auto with_saves(core::AppState& state, Operation&& operation) -> std::invoke_result_t<Operation, const SaveContext&> {
  return core::with_game_stopped(state, game_running_error, [&] { return operation(save_context()); });
}

}  // namespace saves
