#pragma once

#include <vector>

#include "core/router.h"

namespace game {

/// The game rows of the command table.
std::vector<core::Command> commands();

}  // namespace game
