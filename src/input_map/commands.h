#pragma once

#include <vector>

#include "core/router.h"

namespace input_map {

/// The controls rows of the command table.
std::vector<core::Command> commands();

}  // namespace input_map
