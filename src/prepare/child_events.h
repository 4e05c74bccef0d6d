#pragma once

#include <sys/types.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app.h"
#include "platform/process.h"

namespace prepare {

/// The events through which the page follows one child.
struct ChildEvents {
  std::string_view line;        // one output line
  std::string_view exit;        // the exit code, once
  std::string_view err_prefix;  // put before every standard-error line
};

/// Starts the command as a watched child in a process group of its own and
/// stores its process id in `running`, the value behind a lock the caller holds
/// from its "already running" test. `announce` runs before any output line is
/// sent. Every output line goes to the page as `events.line`; once the child
/// has ended, `clear` empties the stored id (before the child is reaped) and
/// `events.exit` carries its exit code. A start failure reads
/// "{program}: {system error}".
std::expected<void, std::string> start_with_events(core::App& app, std::optional<pid_t>& running,
                                                   std::function<void()> clear, const platform::Command& command,
                                                   const ChildEvents& events,
                                                   const std::function<void()>& announce = {});

}  // namespace prepare
