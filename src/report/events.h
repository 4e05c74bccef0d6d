#pragma once

// The session's event log "events.tsv" and the environment that sends the
// game's diagnostic output into a report folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/text.h"

namespace report {

/// The first line of a new "events.tsv".
inline constexpr std::string_view events_header = "# utc\tunix_ms\tlog_bytes\tevent\tdetail\n";

/// Appends one line (utc, ms, size of game.log, kind, detail with TAB and LF
/// as blanks) to "events.tsv" in one write, creating the file with its header.
/// Failure "{events path}: {system text}" when it cannot be opened, the system's
/// text alone when the write fails.
std::expected<void, std::string> event(const std::filesystem::path& report, std::uint64_t unix_ms, std::string_view utc,
                                       std::string_view kind, std::string_view detail);

/// The 20 variables that switch on the game's diagnostic output into `report`.
core::EnvPairs env(const std::filesystem::path& report);

/// The size of "game.log" in the report, 0 when it cannot be read.
std::uint64_t log_bytes(const std::filesystem::path& report);

}  // namespace report
