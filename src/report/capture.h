#pragma once

// Frame captures requested from the page, and the search for the system's
// crash report after the game ended abnormally.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace core {
struct AppState;
}

namespace report {

/// Asks the game for a frame dump (".dump-now"), keeps a copy of the last whole
/// frame in "shots", and records the capture in "captures.txt" and the event
/// log. Answers the new capture's number.
std::expected<std::uint32_t, std::string> capture(const std::filesystem::path& report, std::string_view utc,
                                                  std::uint64_t unix_ms);

/// The number after the last "] captured frame " in the last 512 KiB of the
/// report's "game.log", when there is one.
std::optional<std::uint64_t> last_captured_frame(const std::filesystem::path& report);

/// The page's capture request for the live session; answers its summary.
std::expected<platform::Json, std::string> capture_live(core::AppState& state);

/// The newest file in `folder` named `prefix`...".ips" or ".crash" and modified
/// at or after `since` (Unix seconds); the first one met wins among equal times.
std::optional<std::filesystem::path> find_crash_report(const std::filesystem::path& folder, std::string_view prefix,
                                                       std::uint64_t since);

}  // namespace report
