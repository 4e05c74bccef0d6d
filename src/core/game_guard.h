#pragma once

// Operations that must never meet a running game (changing saves, removing the
// shader cache) run inside `with_game_stopped`, which holds the running-game
// lock for the whole operation, so no game can start in the middle of it.

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/app_state.h"
#include "core/programs.h"

namespace core {

/// Runs `operation()` holding `game_pid`; answers `refusal` instead when a game
/// id is stored or the game's process runs. `operation` returns
/// std::expected<T, std::string>.
template <class Operation>
auto with_game_stopped(AppState& state, std::string_view refusal, Operation&& operation)
    -> std::invoke_result_t<Operation> {
  auto game = state.game_pid.lock();
  if (game->has_value() || game_process_running()) return std::unexpected(std::string(refusal));
  return operation();
}

}  // namespace core
