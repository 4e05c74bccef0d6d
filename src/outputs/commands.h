#pragma once

#include <vector>

#include "core/router.h"

namespace outputs {

/// The output-list row of the command table.
std::vector<core::Command> commands();

}  // namespace outputs
