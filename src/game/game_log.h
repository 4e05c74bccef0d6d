#pragma once

// Where each start's log file lies, and reading its tail for the page.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/json.h"
#include "platform/unique_fd.h"

namespace core {
struct AppState;
}

namespace game {

/// The log file of a start: "game.log" in the report folder of a debug-mode
/// start, else in the data folder's "logs" (created here). Failure: the
/// system's error text alone.
std::expected<std::filesystem::path, std::string> game_log_file(const std::optional<std::filesystem::path>& report);

/// The log file opened for the game's two output streams.
struct LogHandles {
  platform::UniqueFd out;
  platform::UniqueFd err;
};

/// Creates or empties the log and opens a second handle to it, both
/// close-on-exec. Opened without blocking, so a FIFO without a reader in its
/// place fails instead of hanging. Failure: the system's error text alone.
std::expected<LogHandles, std::string> open_game_log(const std::filesystem::path& path);

/// The log path of the latest start in this run, else the data folder's "logs/game.log".
std::filesystem::path game_log_path(core::AppState& state);

/// The answer of `read_game_log`.
struct GameLog {
  std::string path;
  bool exists = false;
  std::uint64_t size = 0;      // the whole file's size
  std::uint64_t modified = 0;  // Unix seconds; 0 when unknown or before 1970
  std::string text;            // the tail, as UTF-8
  bool truncated = false;      // the file is larger than the limit
};

/// {"path","exists","size","modified","text","truncated"}
platform::Json to_json(const GameLog& log);

/// Reads up to `max_bytes` (4 KiB to 8 MiB; 512 KiB when absent) of the log's
/// end; a cut tail starts after its first line feed. A log that cannot be
/// opened, or is not a regular file, reads as missing.
std::expected<GameLog, std::string> read_game_log(core::AppState& state, std::optional<std::uint64_t> max_bytes);

/// {"game": the log path, "saves": the port's game-data root}, as texts.
platform::Json log_paths(core::AppState& state);

}  // namespace game
