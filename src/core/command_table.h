#pragma once

#include <vector>

#include "core/router.h"

namespace core {

/// Every command the page can call: the core's own rows and each module's.
const std::vector<Command>& command_table();

}  // namespace core
