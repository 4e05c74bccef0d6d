#pragma once

#include <vector>

#include "core/router.h"

namespace app_icon {

/// The page commands of the icon module: finder_icon.
std::vector<core::Command> commands();

}  // namespace app_icon
