#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/app.h"
#include "core/watched_child.h"

namespace prepare {

/// The events through which the page follows one child.
struct ChildEvents {
  std::string_view line;        // one output line
  std::string_view exit;        // the exit code, once
  std::string_view err_prefix;  // put before every standard-error line
};

/// Hands the child to its threads: every output line goes to the page as
/// `events.line`; once the child has ended, `clear` empties its stored process
/// id (before the child is reaped) and `events.exit` carries its exit code.
std::expected<void, std::string> watch_with_events(core::App& app, core::WatchedChild child, const ChildEvents& events,
                                                   std::function<void()> clear);

}  // namespace prepare
