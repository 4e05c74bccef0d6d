#pragma once

#include <filesystem>
#include <optional>

#include "core/text.h"
#include "platform/process.h"

namespace core {
struct Settings;
}
namespace game_install {
struct InstallInfo;
}

namespace game {

/// The game's process, prepared but not started, and the variables it was given.
struct GameCommand {
  platform::Command command;
  core::EnvPairs env;
};

/// "/bin/sh" with the install's start script, in the port's folder, with the
/// tool path as PATH, without HEADLESS and LANTERNIX_METAL_HEADLESS, then the
/// launch environment (with the game's window icon) and, with a report folder,
/// the report's variables, set in order so the last pair of a name wins.
GameCommand game_command(const core::Settings& settings, const game_install::InstallInfo& install,
                         const std::optional<std::filesystem::path>& report);

/// The launch environment as the game gets it, before the report's variables.
core::EnvPairs game_env(const core::Settings& settings, const game_install::InstallInfo& install);

}  // namespace game
