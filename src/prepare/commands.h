#pragma once

#include <vector>

#include "core/router.h"

namespace prepare {

/// The setup rows of the command table.
std::vector<core::Command> commands();

}  // namespace prepare
