#pragma once

#include <string>
#include <vector>

#include "core/app.h"

namespace app {

/// The window mode's start-up hook: starts a Dock-icon sync and records the
/// play request and exit-with-game flags from the arguments (program name first).
void startup_hook(core::App& app, const std::vector<std::string>& args);

/// Page command body: answers the play request and clears it, so it is true at most once.
bool take_play_request(core::AppState& state);

}  // namespace app
