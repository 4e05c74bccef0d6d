#pragma once

#include <expected>
#include <string>

#include "input_map/input_file.h"
#include "platform/json.h"

namespace input_map {

/// {"keyboard", "mouseButtons", "controller"}, each control -> list of input names.
platform::Json to_json(const Bindings& bindings);

/// The page's bindings: that object (a missing key is an empty map, other keys
/// are ignored), or a list of up to three maps in the same order. Each map
/// holds lists of strings; anything else is an error saying what was expected.
std::expected<Bindings, std::string> bindings_from_json(const platform::Json& value);

}  // namespace input_map
