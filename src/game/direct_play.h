#pragma once

// Direct play ("--play" with RECOMPLAUNCHER=1): the checks a start from the
// page makes, a save backup, then the launcher's process becomes the game.

#include <optional>
#include <string>

namespace game {

/// Answers 44 (something is busy), 45 (the game is not built) or 46 (the
/// launcher failed) after one line on standard error; does not return when
/// the game started.
int play_direct(const std::optional<std::string>& copy);

}  // namespace game
