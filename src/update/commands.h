#pragma once

#include <vector>

#include "core/router.h"

namespace update {

/// check_updates, install_update and restart_app.
std::vector<core::Command> commands();

}  // namespace update
