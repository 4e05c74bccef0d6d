#pragma once

#include <vector>

#include "core/router.h"

namespace saves {

/// The saves rows of the command table.
std::vector<core::Command> commands();

}  // namespace saves
