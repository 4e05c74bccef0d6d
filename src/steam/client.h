#pragma once

#include <expected>
#include <string>

namespace steam {

/// Whether the Steam client runs (`pgrep -x steam_osx` finds it).
bool running();

/// Asks the Steam client to quit through osascript. Fails with the system's
/// text when osascript cannot start, else "Steam did not answer" unless it exits 0.
std::expected<void, std::string> quit();

}  // namespace steam
