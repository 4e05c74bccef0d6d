#pragma once

#include <vector>

#include "core/router.h"

namespace mods {

/// The mod-pack and shader-cache rows of the command table.
std::vector<core::Command> commands();

}  // namespace mods
