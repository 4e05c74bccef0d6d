#pragma once

#include <string>
#include <vector>

namespace play_shortcut {

/// Whether any argument after the program name is exactly "--play".
bool requested(const std::vector<std::string>& args);

}  // namespace play_shortcut
