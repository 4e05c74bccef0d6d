#pragma once

// The controls file "input.toml": a small line format of its own (a subset of
// TOML), read and written here as pure functions over text.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace input_map {

/// Control name -> input names, in byte order of the control name.
using ControlMap = std::map<std::string, std::vector<std::string>>;

/// The bindings of the three sections the launcher owns.
struct Bindings {
  ControlMap keyboard;
  ControlMap mouse_buttons;
  ControlMap controller;

  bool operator==(const Bindings&) const = default;
};

/// The parsed file: the three owned sections and every other section's lines.
struct InputFile {
  /// The lines of the sections the launcher does not own, each ending in "\n".
  std::string other_sections;
  ControlMap keyboard;
  ControlMap mouse_buttons;
  ControlMap controller;
  /// The file has a section named "mouse" (any letter case).
  bool has_mouse = false;

  bool operator==(const InputFile&) const = default;
};

/// The four comment lines every written file starts with (288 bytes).
extern const std::string_view file_header;

/// Reads the file's text, after a byte order mark if it starts with one; never
/// fails (each line is used, carried or dropped).
InputFile parse(std::string_view text);

/// The whole file text: the header, the non-empty owned sections, then the others.
std::string render(const InputFile& file);

/// Appends one section ("\n[name]\n" and its control lines); nothing for an empty map.
void write_section(std::string& out, std::string_view name, const ControlMap& controls);

/// The first control or input name that is not 1 to 32 ASCII letters, digits or
/// "_", as its message ("\"left stick\": not a control name"); nothing when all pass.
std::optional<std::string> validate(const Bindings& bindings);

}  // namespace input_map
