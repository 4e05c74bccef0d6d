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
  GameCommand game{platform::Command("/bin/sh", {install.run_sh}), game_env(settings, install)};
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
