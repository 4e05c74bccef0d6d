/*
 * Registers the four Steam page commands, each run on the task pool. Each is a thin wrapper that
 * checks for the app bundle where needed, calls the library with the shell's bundle identifier and
 * turns the result into JSON.
 */
#include "steam/commands.h"

#include "core/shell.h"
#include "platform/bundle.h"
#include "platform/try.h"
#include "steam/client.h"
#include "steam/library.h"

namespace steam {

using core::Args;
using core::Result;
using core::Runs;

std::vector<core::Command> commands() {
  return {
      {"steam_status", Runs::task_pool,
       [](const Args&, core::App&) -> Result {
         // Steam counts as available only when the launcher runs from an app bundle.
         const bool available = platform::app_bundle().has_value();
         return to_json(steam_status(available));
       }},
      {"steam_add", Runs::task_pool,
       [](const Args&, core::App& app) -> Result {
         const auto launcher = platform::app_bundle();
         // Adding needs the launcher bundle because its icon becomes the play bundle's icon.
         if (!launcher) return std::unexpected(std::string("Add to Steam needs the packaged app on macOS"));
         Q2_TRY(auto added, steam_add(app.shell.bundle_identifier(), *launcher));
         return to_json(added);
       }},
      {"steam_remove", Runs::task_pool,
       [](const Args&, core::App& app) -> Result {
         Q2_TRY(auto count, steam_remove(app.shell.bundle_identifier()));
         // The answer is the number of accounts that lost their shortcut.
         return platform::Json(count);
       }},
      {"steam_quit", Runs::task_pool, [](const Args&, core::App&) -> Result { return core::none(quit()); }},
  };
}

}  // namespace steam
