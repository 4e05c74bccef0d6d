#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "core/app.h"
#include "platform/json.h"

namespace update {

/// The payload of "update-progress".
struct Progress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  std::string phase;  // "download" or "install"
};

platform::Json to_json(const Progress& progress);

using Clock = std::function<std::chrono::steady_clock::time_point()>;

/// Adds up a download's chunks and decides which of them get a progress event:
/// the first, then at most one per 100 ms, and the one that reaches the announced size.
class ProgressThrottle {
 public:
  explicit ProgressThrottle(Clock clock) : m_clock(std::move(clock)) {}

  /// The event to send for this chunk, or nothing.
  std::optional<Progress> chunk(std::uint64_t length, std::optional<std::uint64_t> total);

 private:
  Clock m_clock;
  std::uint64_t m_downloaded = 0;
  std::optional<std::chrono::steady_clock::time_point> m_last_sent;
};

/// What install_update looks at besides the application: the clock of the
/// progress throttle and the blocker (`update::blocker` in the launcher).
struct InstallEnv {
  Clock clock;
  std::function<std::optional<std::string>()> blocker;
};

/// The install_update command's body (inside a task): the installed version or the refusal text.
std::expected<std::string, std::string> install_update(core::App& app, const InstallEnv& env);

/// The restart_app command's body (main thread): refuses while the game or a rebuild runs.
std::expected<void, std::string> restart_app(core::App& app);

}  // namespace update
