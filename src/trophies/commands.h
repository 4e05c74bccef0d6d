#pragma once

#include <vector>

#include "core/router.h"

namespace trophies {

/// The trophies rows of the command table.
std::vector<core::Command> commands();

}  // namespace trophies
