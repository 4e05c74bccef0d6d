#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/router.h"
#include "platform/json.h"
#include "shell/page_channel.h"

namespace shell::wx {

/// Reads a posted message. Fails (nothing can be answered) when it is not JSON or has no usable id.
std::expected<PageCall, std::string> parse_call(std::string_view message);

/// The script that settles call `id` in the page: __bridge_in({"t":"reply",...}).
std::string reply_script(std::uint64_t id, const core::Result& result);

/// The script that hands an event to the page's listeners: __bridge_in({"t":"event",...}).
std::string event_script(std::string_view name, const platform::Json& payload);

}  // namespace shell::wx
