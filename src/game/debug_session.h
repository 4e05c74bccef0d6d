#pragma once

// A debug-mode start's session: its report folder, its events, the report
// ticker, the system-facts writer and the end with the crash-report look-up.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/text.h"

namespace core {
struct App;
}
namespace game_install {
struct InstallInfo;
}

namespace game::debug {

/// The report folder of a debug-mode start at `now` (Unix seconds), named
/// YYYYMMDD-HHMMSS in UTC.
std::expected<std::filesystem::path, std::string> create_report(std::uint64_t now);

/// The variables that send the game's diagnostic output into the folder.
core::EnvPairs report_env(const std::filesystem::path& report);

/// Appends one event at the current time to the session's event list; failures are ignored.
void session_event(const std::filesystem::path& report, std::string_view kind, std::string_view detail);

/// Right after the game started: records "start" and starts the system-facts
/// writer and the report ticker on threads of the application's run time.
void session_started(core::App& app, const std::filesystem::path& report, int pid,
                     const game_install::InstallInfo& install, const core::EnvPairs& env, std::uint64_t start);

/// After the game ended: records how (from the raw wait status), and after an
/// abnormal end the user did not ask for, copies the system's crash report.
void session_exit(const std::filesystem::path& report, bool waited, int status, std::uint64_t start);

/// How the session's threads pace themselves; tests shorten them.
struct Timing {
  std::chrono::milliseconds tick{2000};
  unsigned crash_report_tries = 20;
  std::chrono::milliseconds crash_report_retry{1000};
};

/// Replaces the pacing; for tests, before a session starts.
void set_timing(Timing timing);

}  // namespace game::debug
