#include "input_map/input_file.h"

#include <algorithm>
#include <array>

#include "platform/utf8.h"

namespace input_map {

const std::string_view file_header =
    "# quORVANE 2 recomp: controls, read by the game through PS3_INPUT_MAP.\n"
    "# Written by the launcher (Controls); hand edits are fine, but comments in\n"
    "# [keyboard], [mouse_buttons] and [controller] are not kept. A control left\n"
    "# out keeps its default, \"\" unbinds it. Names: README, \"Playing\".\n";

namespace {

/// The controls every section writes first, in this order.
constexpr std::array<std::string_view, 24> known_controls = {
    "cross", "circle",  "square",  "triangle", "l1",    "r1",      "l2",      "r2",
    "l3",    "r3",      "start",   "select",   "up",    "down",    "left",    "right",
    "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down", "rs_left", "rs_right"};

enum class State { before_sections, keyboard, mouse_buttons, controller, other };

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

/// The owned section a header name selects, or `other`.
State section_of(std::string_view name) {
  const std::string lower = ascii_lower(name);
  if (lower == "keyboard" || lower == "keys") return State::keyboard;
  if (lower == "mouse_buttons" || lower == "mouse.buttons") return State::mouse_buttons;
  if (lower == "controller" || lower == "pad" || lower == "gamepad") return State::controller;
  return State::other;
}

/// The line before its comment: the first "#" or ";" outside a quote. A quote
/// opens with '"' or '\'' and closes only with the same character.
std::string_view before_comment(std::string_view line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#' || c == ';') {
      return line.substr(0, i);
    }
  }
  return line;
}

std::string without_quotes(std::string_view text, std::string_view removed) {
  std::string kept;
  for (char c : text) {
    if (removed.find(c) == std::string_view::npos) kept += c;
  }
  return kept;
}

/// A value's input names: quotes and brackets removed, split at ",", each piece
/// trimmed; empty pieces and "none" dropped.
std::vector<std::string> split_list(std::string_view value) {
  const std::string bare = without_quotes(value, "\"'[]");
  std::vector<std::string> names;
  std::string_view rest = bare;
  while (true) {
    std::size_t comma = rest.find(',');
    std::string_view piece = platform::trim(rest.substr(0, comma));
    if (!piece.empty() && !equals_ignoring_case(piece, "none")) names.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return names;
}

ControlMap* map_of(InputFile& file, State state) {
  switch (state) {
    case State::keyboard: return &file.keyboard;
    case State::mouse_buttons: return &file.mouse_buttons;
    case State::controller: return &file.controller;
    default: return nullptr;
  }
}

/// Whether a control name, written unquoted, reads back as itself: not empty,
/// no comment character, and not starting a section header.
bool writable_name(std::string_view key) {
  return !key.empty() && !key.starts_with('[') && key.find_first_of("#;") == std::string_view::npos;
}

/// Reads "key = value" into the map; lines without "=" or with a name that
/// would not read back once written are dropped.
void read_control(std::string_view content, ControlMap& controls) {
  std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) return;
  std::string key = ascii_lower(platform::trim(without_quotes(content.substr(0, equals), "\"'")));
  if (!writable_name(key)) return;
  controls[key] = split_list(content.substr(equals + 1));
}

void append_line(std::string& out, std::string_view line) {
  out += platform::trim_end(line);
  out += '\n';
}

/// Starts a carried section: one empty line after an earlier one, then its header line.
void open_other_section(InputFile& file, std::string_view line) {
  if (!file.other_sections.empty() && !file.other_sections.ends_with("\n\n")) file.other_sections += '\n';
  append_line(file.other_sections, line);
}

/// The lines of the text: split at "\n", a "\r" before it dropped; no empty
/// last line after a final "\n".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

/// A name filled with blanks to 8 characters (code points); longer names stay whole.
std::string padded(std::string_view name) {
  std::size_t chars =
      std::ranges::count_if(name, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  std::string out(name);
  if (chars < 8) out.append(8 - chars, ' ');
  return out;
}

void write_control(std::string& out, std::string_view name, const std::vector<std::string>& inputs) {
  out += padded(name);
  out += " = \"";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (i > 0) out += ", ";
    out += inputs[i];
  }
  out += "\"\n";
}

bool is_known_control(std::string_view name) { return std::ranges::find(known_controls, name) != known_controls.end(); }

}  // namespace

InputFile parse(std::string_view text) {
  // Some editors save a byte order mark first; it would hide the first header.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  InputFile file;
  State state = State::before_sections;
  for (std::string_view line : lines_of(text)) {
    std::string_view content = platform::trim(before_comment(line));
    if (content.starts_with('[')) {
      std::string_view name = content.substr(1);
      name = platform::trim(name.substr(0, name.find(']')));
      state = section_of(name);
      if (state == State::other) {
        if (equals_ignoring_case(name, "mouse")) file.has_mouse = true;
        open_other_section(file, line);
      }
      continue;
    }
    if (state == State::other) {
      append_line(file.other_sections, line);
    } else if (ControlMap* controls = map_of(file, state)) {
      read_control(content, *controls);
    }
  }
  while (file.other_sections.ends_with("\n\n")) file.other_sections.pop_back();
  return file;
}

void write_section(std::string& out, std::string_view name, const ControlMap& controls) {
  if (controls.empty()) return;
  out += '\n';
  out += '[';
  out += name;
  out += "]\n";
  for (std::string_view control : known_controls) {
    auto found = controls.find(std::string(control));
    if (found != controls.end()) write_control(out, control, found->second);
  }
  for (const auto& [control, inputs] : controls) {
    if (!is_known_control(control)) write_control(out, control, inputs);
  }
}

std::string render(const InputFile& file) {
  std::string out(file_header);
  write_section(out, "keyboard", file.keyboard);
  write_section(out, "mouse_buttons", file.mouse_buttons);
  write_section(out, "controller", file.controller);
  if (!platform::trim(file.other_sections).empty()) {
    out += '\n';
    append_line(out, file.other_sections);
  }
  return out;
}

}  // namespace input_map
