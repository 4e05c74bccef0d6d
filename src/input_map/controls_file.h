#pragma once

// "input.toml" in the data folder: read for the controls editor and the game's
// start, rewritten from the editor's bindings.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "input_map/input_file.h"
#include "platform/json.h"

namespace input_map {

/// The data folder joined with "input.toml".
std::filesystem::path controls_path();

/// The parsed file when it can be read as text: a regular file of at most 1 MiB,
/// opened without blocking, holding UTF-8. Any other case is nothing.
std::optional<InputFile> read_controls(const std::filesystem::path& path);

/// {"path", "exists", "bindings"}: the file's bindings, or three empty maps when
/// it cannot be read as text. Never fails.
platform::Json get_input_map();

/// Validates the bindings and writes them over the file's three owned sections,
/// keeping every other section. A file that exists but cannot be read as text
/// is first moved aside as "input.toml.bak", so its other sections survive.
/// Answers the file's path as text; a write failure is the system's text alone.
std::expected<std::string, std::string> save_input_map(const Bindings& bindings);

}  // namespace input_map
