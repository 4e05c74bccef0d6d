#pragma once

#include <vector>

#include "core/router.h"

namespace play_shortcut {

/// The page commands of the shortcut module: create_play_shortcut.
std::vector<core::Command> commands();

}  // namespace play_shortcut
