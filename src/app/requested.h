#pragma once

#include <string>
#include <vector>

namespace app {

/// Whether any argument after the program name is exactly "--play".
bool requested(const std::vector<std::string>& args);

}  // namespace app
