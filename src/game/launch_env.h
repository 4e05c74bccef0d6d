#pragma once

// The game's environment: the settings, the built install and a probe of the
// controls file turned into one ordered list of variables.

#include <optional>
#include <string>

#include "core/text.h"

namespace core {
struct Settings;
}
namespace game_install {
struct InstallInfo;
}

namespace game {

/// What the launch environment needs of the controls file.
struct InputProbe {
  std::string path;  // the file's path as text
  bool has_mouse = false;
};

/// The probe of "input.toml" in the data folder; nothing when it cannot be read as text.
std::optional<InputProbe> input_env();

/// The game's variables in order; most are given only when their setting
/// differs from its default, and the user's extra lines come last so they
/// override earlier pairs. Never fails; reads no file.
core::EnvPairs launch_env(const core::Settings& settings, const game_install::InstallInfo& install,
                          const std::optional<InputProbe>& probe);

}  // namespace game
