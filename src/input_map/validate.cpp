/*
 * Checks every control and input name in the three maps against the rule of 1 to 32 ASCII letters,
 * digits or underscores, stopping at the first failure. Maps are checked in the order keyboard,
 * mouse buttons, controller, and each map in the byte order of its keys, so the same input always
 * reports the same name.
 */
#include <algorithm>

#include "core/text.h"
#include "input_map/input_file.h"

namespace input_map {
namespace {

bool is_name(std::string_view name) {
  return !name.empty() && name.size() <= 32 && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::optional<std::string> first_invalid(const ControlMap& controls) {
  for (const auto& [control, inputs] : controls) {
    if (!is_name(control)) return core::quoted(control) + ": not a control name";
    for (const auto& input : inputs) {
      if (!is_name(input)) return core::quoted(input) + ": not an input name";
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
