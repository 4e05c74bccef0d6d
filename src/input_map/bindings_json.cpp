/*
 * Converts the three control maps of Bindings to and from JSON. to_json always writes all three
 * keys. bindings_from_json accepts either that keyed object or a positional array, and both forms
 * share map_from_json and one fixed order: keyboard, mouse buttons, controller.
 */
#include "input_map/bindings_json.h"

#include <array>
#include <utility>

namespace input_map {
namespace {

// In the same order as members, so keys[i] names the map that targets[i] points at.
constexpr std::array<std::string_view, 3> keys = {"keyboard", "mouseButtons", "controller"};

// Pointers into the caller's bindings, so assigning through targets[i] fills that member directly;
// they are valid only while bindings lives.
std::array<ControlMap*, 3> members(Bindings& bindings) {
  return {&bindings.keyboard, &bindings.mouse_buttons, &bindings.controller};
}

platform::Json map_json(const ControlMap& controls) {
  platform::Json object = platform::Json::object();
  for (const auto& [control, inputs] : controls) object[control] = inputs;
  return object;
}

std::expected<ControlMap, std::string> map_from_json(const platform::Json& value) {
  if (!value.is_object()) return std::unexpected("expected a map of control names to lists of strings");
  ControlMap controls;
  for (const auto& [control, inputs] : value.items()) {
    auto list = platform::as_text_list(inputs);
    // The message leads with the control, as in "cross: " followed by the list's own error.
    if (!list) return std::unexpected(control + ": " + list.error());
    controls[control] = std::move(*list);
  }
  return controls;
}

}  // namespace

platform::Json to_json(const Bindings& bindings) {
  return {{"keyboard", map_json(bindings.keyboard)},
          {"mouseButtons", map_json(bindings.mouse_buttons)},
          {"controller", map_json(bindings.controller)}};
}

std::expected<Bindings, std::string> bindings_from_json(const platform::Json& value) {
  Bindings bindings;
  auto targets = members(bindings);
  if (value.is_array()) {
    // In the positional form, a two-element array fills keyboard and mouse buttons and leaves
    // controller empty.
    if (value.size() > targets.size()) return std::unexpected("expected at most three maps");
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto controls = map_from_json(value[i]);
      if (!controls) return std::unexpected(controls.error());
      *targets[i] = std::move(*controls);
    }
    return bindings;
  }
  if (!value.is_object()) return std::unexpected("expected an object of three maps");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto found = value.find(keys[i]);
    if (found == value.end()) continue;
    auto controls = map_from_json(*found);
    if (!controls) return std::unexpected(std::string(keys[i]) + ": " + controls.error());
    *targets[i] = std::move(*controls);
  }
  return bindings;
}

}  // namespace input_map
