/*
 * Checks for the Steam client by its exact process name, and asks it to quit through an
 * AppleScript run by osascript, waiting for osascript to finish.
 */
#include "steam/client.h"

#include "core/programs.h"
#include "platform/process.h"
#include "platform/programs.h"

namespace steam {

bool running() { return core::process_running("steam_osx"); }

std::expected<void, std::string> quit() {
  const platform::Command command(platform::programs().osascript.string(),
                                  {"-e", "tell application \"Steam\" to quit"});
  auto code = platform::run_wait(command);
  if (!code) return std::unexpected(code.error().reason());
  if (*code != 0) return std::unexpected(std::string("Steam did not answer"));
  return {};
}

}  // namespace steam
