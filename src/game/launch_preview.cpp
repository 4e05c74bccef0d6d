/*
 * Resolves the install, then builds one preview line: each pair from game_env as NAME=quoted value
 * plus a blank, and finally the quoted start script.
 */
#include "game/launch_preview.h"

#include "core/settings.h"
#include "game/game_command.h"
#include "game_install/install.h"
#include "platform/try.h"

namespace game {

std::expected<std::string, std::string> launch_preview(const core::Settings& settings) {
  Q2_TRY(auto install, game_install::resolve_install(settings.install_dir));
  std::string line;
  for (const auto& [name, value] : game_env(settings, install)) {
    line += name + "=" + core::shell_quote(value) + " ";
  }
  line += core::shell_quote(install.run_sh);
  return line;
}

}  // namespace game
