#include "shell/wx/bridge_protocol.h"

#include <fmt/format.h>

namespace shell::wx {
namespace {

// Every value reaches the page as a JSON literal inside one call, never spliced
// as text: ASCII-only output, and bytes that are not UTF-8 replaced.
std::string bridge_call(const platform::Json& message) {
  return fmt::format("window.__bridge_in({});", message.dump(-1, ' ', true, platform::Json::error_handler_t::replace));
}

}  // namespace

std::expected<PageCall, std::string> parse_call(std::string_view message) {
  // Read as the loopback host reads a call: a repeated key fails only where it is read.
  auto parsed_text = platform::parse_strict(message);
  if (!parsed_text || !parsed_text->is_object()) return std::unexpected("the message is not a JSON object");
  platform::Json& parsed = *parsed_text;
  auto id = parsed.find("id");
  if (id == parsed.end() || !id->is_number_unsigned()) return std::unexpected("the message has no call id");

  PageCall call;
  call.id = id->get<std::uint64_t>();
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) {
    call.problem = "the call names no command";
    return call;
  }
  call.cmd = cmd->get<std::string>();
  auto args = parsed.find("args");
  if (args == parsed.end() || args->is_null()) return call;
  if (!args->is_object()) {
    call.problem = fmt::format("{}: the arguments must be an object", call.cmd);
    return call;
  }
  call.args = std::move(*args);
  return call;
}

std::string reply_script(std::uint64_t id, const core::Result& result) {
  platform::Json message = {{"t", "reply"}, {"id", id}, {"ok", result.has_value()}};
  if (result) {
    message["v"] = *result;
  } else {
    message["e"] = result.error();
  }
  return bridge_call(message);
}

std::string event_script(std::string_view name, const platform::Json& payload) {
  return bridge_call({{"t", "event"}, {"name", name}, {"v", payload}});
}

}  // namespace shell::wx
