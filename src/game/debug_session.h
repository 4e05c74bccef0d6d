#pragma once

// The call points of a debug-mode start. Report folders are not part of this
// version yet: creating one fails, so a debug-mode start is refused and the
// other call points are never reached.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/text.h"

namespace core {
struct App;
}
namespace prepare {
struct InstallInfo;
}

namespace game::debug {

/// The report folder of a debug-mode start at `now` (Unix seconds).
std::expected<std::filesystem::path, std::string> create_report(std::uint64_t now);

/// The variables that send the game's diagnostic output into the folder.
core::EnvPairs report_env(const std::filesystem::path& report);

/// Appends one event to the session's event list; failures are ignored.
void session_event(const std::filesystem::path& report, std::string_view kind, std::string_view detail);

/// Right after the game started: records "start" and starts the system-facts
/// writer and the report ticker.
void session_started(core::App& app, const std::filesystem::path& report, int pid, const prepare::InstallInfo& install,
                     const core::EnvPairs& env, std::uint64_t start);

/// After the game ended: records how, and fetches the system's crash report.
void session_exit(const std::filesystem::path& report, bool waited, int status, std::uint64_t start);

}  // namespace game::debug
