#include <algorithm>

#include <fmt/format.h>

#include "input_map/input_file.h"

namespace input_map {
namespace {

bool is_name(std::string_view name) {
  return !name.empty() && name.size() <= 32 && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

/// The name in double quotes with backslash escapes for quotes, backslashes and
/// control characters, as the message shows it.
std::string quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", byte);
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::optional<std::string> first_invalid(const ControlMap& controls) {
  for (const auto& [control, inputs] : controls) {
    if (!is_name(control)) return quoted(control) + ": not a control name";
    for (const auto& input : inputs) {
      if (!is_name(input)) return quoted(input) + ": not an input name";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> validate(const Bindings& bindings) {
  for (const ControlMap* controls : {&bindings.keyboard, &bindings.mouse_buttons, &bindings.controller}) {
    if (auto message = first_invalid(*controls)) return message;
  }
  return std::nullopt;
}

}  // namespace input_map
