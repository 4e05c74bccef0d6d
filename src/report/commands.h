#pragma once

#include <vector>

#include "core/router.h"

namespace report {

/// The report commands' rows of the command table.
std::vector<core::Command> commands();

}  // namespace report
