#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/router.h"
#include "platform/json.h"

namespace app {

/// What the page shows of the install, the game and the launcher itself.
/// `install` and `last_save` hold the JSON records of their own modules.
struct Status {
  std::string install_dir;
  platform::Json install;  // InstallInfo or null
  std::optional<std::string> install_error;
  std::optional<std::string> icon;        // data URL
  std::optional<std::string> background;  // data URL
  platform::Json last_save;               // SaveInfo or null
  bool game_running = false;
  bool rebuild_running = false;
  std::optional<std::string> rebuild_script;
  std::string data_root;
  std::string default_install_dir;
  bool host_supported = true;
  std::string os = "macos";
  std::optional<std::string> app_bundle;
  bool finder_icon = false;
};

/// {"installDir","install","installError","icon","background","lastSave","gameRunning","rebuildRunning",
///  "rebuildScript","dataRoot","defaultInstallDir","hostSupported","os","appBundle","finderIcon"}
platform::Json to_json(const Status& status);

/// Page command: everything read fresh; also starts a Dock-icon sync. Never fails.
Status get_status(core::App& app);

/// The status row of the command table.
std::vector<core::Command> status_commands();

}  // namespace app
