#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/router.h"
#include "platform/json.h"

namespace shell::wx {

/// One call the page posted: {"id": N, "cmd": "name", "args": {...}}.
struct PageCall {
  std::uint64_t id = 0;
  std::string cmd;
  platform::Json args = platform::Json::object();
  /// Set when the call is answerable but not acceptable; the page gets this text.
  std::optional<std::string> problem;
};

/// Reads a posted message. Fails (nothing can be answered) when it is not JSON or has no usable id.
std::expected<PageCall, std::string> parse_call(std::string_view message);

/// The script that settles call `id` in the page: __bridge_in({"t":"reply",...}).
std::string reply_script(std::uint64_t id, const core::Result& result);

/// The script that hands an event to the page's listeners: __bridge_in({"t":"event",...}).
std::string event_script(std::string_view name, const platform::Json& payload);

}  // namespace shell::wx
