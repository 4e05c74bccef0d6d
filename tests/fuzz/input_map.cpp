// The controls file.

#include "fuzz_target.h"
#include "input_map/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Any bytes may be parsed; the check is that the written form is stable, so rendering, parsing
  // and rendering again must give identical text.
  const auto file = input_map::parse(fuzz::bytes(data, size));
  const std::string written = input_map::render(file);
  fuzz::require(input_map::render(input_map::parse(written)) == written, "a written controls file reads back");
  return 0;
}

std::vector<std::string> fuzz_seeds() {
  input_map::InputFile file;
  file.keyboard = {{"Cross", {"Space", "Return"}}, {"Start", {"Escape"}}};
  file.mouse_buttons = {{"Square", {"Left"}}};
  file.controller = {{"Cross", {"A"}}};
  file.has_mouse = true;
  file.other_sections = "[mouse]\nsensitivity = 1.5\n\n[other]\nkey = \"value\"\n";
  // The second seed is deliberately malformed: an unclosed array, a quoted key with a number
  // value, and an array-of-tables header.
  return {input_map::render(file), "[keyboard]\nCross = [\"Space\"\n\"bad\" = 1\n[[x]]\n"};
}
