#include "game/game_command.h"

#include "app_icon/game_icon.h"
#include "game/debug_session.h"
#include "game/launch_env.h"
#include "game_install/install.h"
#include "tools/tools.h"

namespace game {

core::EnvPairs game_env(const core::Settings& settings, const game_install::InstallInfo& install) {
  core::EnvPairs env = launch_env(settings, install, input_env());
  app_icon::game_window_icon(settings, env);
  return env;
}

GameCommand game_command(const core::Settings& settings, const game_install::InstallInfo& install,
                         const std::optional<std::filesystem::path>& report) {
  // The script as the shell would find it from the port's folder, but absolute:
  // a name from install.json must not reach the shell as an option.
  const std::string script = platform::path_operand(std::filesystem::path(install.port_dir) / install.run_sh);
  GameCommand game{platform::Command("/bin/sh", {script}), game_env(settings, install)};
  game.command.cwd = install.port_dir;
  game.command.set_env("PATH", tools::tool_path());
  game.command.unset_env("HEADLESS");
  game.command.unset_env("LANTERNIX_METAL_HEADLESS");
  if (report) {
    for (auto& pair : debug::report_env(*report)) game.env.push_back(std::move(pair));
  }
  for (const auto& [name, value] : game.env) game.command.set_env(name, value);
  return game;
}

}  // namespace game
