/*
 * Assembles the command table, the Dock-icon sync hook and a start-up hook that owns a moved-in
 * copy of the arguments.
 */
#include "app/wiring.h"

#include <utility>

#include "app/command_table.h"
#include "app/startup.h"
#include "app_icon/dock.h"

namespace app {

Wiring wiring(std::vector<std::string> args) {
  Wiring wiring;
  wiring.commands = command_table();
  wiring.hooks.sync_icon = &app_icon::sync_app_icon;
  wiring.startup_hook = [args = std::move(args)](core::App& app) { startup_hook(app, args); };
  return wiring;
}

}  // namespace app
