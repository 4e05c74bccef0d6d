#pragma once

#include <vector>

#include "core/router.h"

namespace app {

/// Every command the page can call: the core's own rows and each module's.
const std::vector<core::Command>& command_table();

}  // namespace app
