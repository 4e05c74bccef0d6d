#pragma once

#include <vector>

#include "core/router.h"

namespace steam {

/// The page commands of the Steam module: steam_status, steam_add, steam_remove, steam_quit.
std::vector<core::Command> commands();

}  // namespace steam
