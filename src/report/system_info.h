#pragma once

// The text of a report's "system.txt": the machine, the build and the
// environment the game was given.

#include <cstdint>
#include <optional>
#include <string>

#include "core/text.h"

namespace game_install {
struct InstallInfo;
}

namespace report {

/// Fact lines (report time, launcher, system, model, processor, memory,
/// graphics, install facts), then the environment given to the game; the home
/// folder shown as "~". Runs `sw_vers`, `sysctl` and system_profiler; never fails.
std::string system_info(const game_install::InstallInfo& install, const core::EnvPairs& env, std::uint64_t start);

/// The graphics processors named in system_profiler's display report, joined with ", ".
std::string gpu_list(const std::optional<std::string>& profiler_output);

}  // namespace report
