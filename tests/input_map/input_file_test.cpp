/*
 * Checks the text layer behind the controls file. parse reads input.toml text into an InputFile
 * holding the keyboard, mouse-button and controller maps, the non-owned sections kept as text, and
 * whether a mouse section exists. render writes the fixed header, the non-empty owned sections,
 * and then that kept text. validate checks control and input names. The round-trip tests tie parse
 * and render together: parsing rendered output must give back the same InputFile, and rendering it
 * again must give the same bytes.
 */
#include "input_map/input_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using input_map::ControlMap;
using input_map::InputFile;

TEST(InputFileHeader, IsTheFourCommentLinesOf288Bytes) {
  EXPECT_EQ(input_map::file_header.size(), 288u);
  // An empty InputFile renders to the header and nothing else, so empty maps add no sections.
  EXPECT_EQ(input_map::render(InputFile{}), input_map::file_header);
  EXPECT_TRUE(
      input_map::file_header.ends_with("# out keeps its default, \"\" unbinds it. Names: README, \"Playing\".\n"));
}

// name becomes the generated test's suffix; the three maps are the expected parse result.
struct ParseCase {
  const char* name;
  std::string text;
  ControlMap keyboard;
  ControlMap mouse_buttons;
  ControlMap controller;
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ReadsTheOwnedSections) {
  const auto& c = GetParam();
  const InputFile file = input_map::parse(c.text);
  EXPECT_EQ(file.keyboard, c.keyboard);
  EXPECT_EQ(file.mouse_buttons, c.mouse_buttons);
  EXPECT_EQ(file.controller, c.controller);
}

// For example, "cross = a, None, , b" splits on commas and drops none (in any case) and empty
// pieces, giving a and b, while "l1 = none" keeps l1 with an empty list. Header names fold into
// one map: [keys] and [KEYBOARD] both fill keyboard, the later cross replaces the earlier one
// while l1 stays; [pad] and [ GamePad ] fill controller, and [mouse.buttons] fills mouse_buttons.
INSTANTIATE_TEST_SUITE_P(
    Lines, Parse,
    ::testing::Values(
        ParseCase{"quoted_value_and_comment", "[keyboard]\nCross = \"a\" # jump\n", {{"cross", {"a"}}}, {}, {}},
        ParseCase{"hash_inside_quotes", "[keyboard]\ncross = \"a#b\"\n", {{"cross", {"a#b"}}}, {}, {}},
        ParseCase{"apostrophes_quote_too", "[keyboard]\ncross = 'x;y', \"z\"\n", {{"cross", {"x;y", "z"}}}, {}, {}},
        ParseCase{"semicolon_ends_content", "[keyboard]\ncross = a; b\n", {{"cross", {"a"}}}, {}, {}},
        ParseCase{"none_and_empty_pieces_dropped",
                  "[keyboard]\ncross = a, None, , b\nl1 = none\n",
                  {{"cross", {"a", "b"}}, {"l1", {}}},
                  {},
                  {}},
        ParseCase{"toml_array_form", "[keyboard]\ncross = [\"a\", \"b\"]\n", {{"cross", {"a", "b"}}}, {}, {}},
        ParseCase{"quoted_key", "[keyboard]\n\"circle\" = b\n", {{"circle", {"b"}}}, {}, {}},
        ParseCase{"lines_without_key_or_equals_dropped", "[keyboard]\n= a\njust words\n# c\n\n", {}, {}, {}},
        // Written unquoted, these names would read as a comment or a header.
        ParseCase{"names_that_would_not_read_back_dropped",
                  "[keyboard]\n\";\" = a\n'x#y' = b\n\"[pad]\" = c\nok = d\n",
                  {{"ok", {"d"}}},
                  {},
                  {}},
        ParseCase{"header_aliases_share_a_map",
                  "[keys]\ncross = a\nl1 = x\n[KEYBOARD]\ncross = b\n",
                  {{"cross", {"b"}}, {"l1", {"x"}}},
                  {},
                  {}},
        ParseCase{"pad_gamepad_and_mouse_buttons",
                  "[pad]\ncross = p\n[ GamePad ] # x\ncircle = q\n[mouse.buttons]\nl2 = m\n",
                  {},
                  {{"l2", {"m"}}},
                  {{"circle", {"q"}}, {"cross", {"p"}}}},
        ParseCase{"header_without_bracket", "[controller\ncross = c\n", {}, {}, {{"cross", {"c"}}}},
        ParseCase{"lines_before_sections_dropped", "cross = a\n[keyboard]\n", {}, {}, {}},
        ParseCase{"crlf_lines", "[keyboard]\r\ncross = a\r\nl1 = b", {{"cross", {"a"}}, {"l1", {"b"}}}, {}, {}},
        ParseCase{"unicode_blanks_trimmed",
                  "[keyboard]\n\xE3\x80\x80 cross\xC2\xA0= a \xE2\x80\x83\n",
                  {{"cross", {"a"}}},
                  {},
                  {}}),
    [](const auto& test) { return std::string(test.param.name); });

// Non-owned sections are kept in order. The [Mouse] lines keep their indent but lose trailing
// spaces, and its two blank lines stay. CRLF becomes LF, and the dropped keyboard section leaves
// no trace. A blank line appears before [more] though the source had none. Trailing blank lines
// and lines before the first header are dropped.
TEST(InputFileParse, CarriesOtherSectionsAndSeesTheMouse) {
  const InputFile file = input_map::parse(
      "# old header\n"
      "[Mouse]   # the game's\n"
      "  sens = 1.5  \n"
      "\n"
      "\n"
      "[keyboard]\n"
      "cross = a\n"
      "[extra]\n"
      "k = v\r\n"
      "[more]\n"
      "z = 1\n\n\n");
  EXPECT_TRUE(file.has_mouse);
  EXPECT_EQ(file.other_sections,
            "[Mouse]   # the game's\n"
            "  sens = 1.5\n"
            "\n"
            "\n"
            "[extra]\n"
            "k = v\n"
            "\n"
            "[more]\n"
            "z = 1\n");
  // has_mouse needs the header to be mouse, ignoring case and blanks; mouse_buttons and mice do
  // not count.
  EXPECT_FALSE(input_map::parse("[mouse_buttons]\n[mice]\n").has_mouse);
  EXPECT_TRUE(input_map::parse("[ mOuSe ]").has_mouse);
}

// Known controls come first in a fixed order (here cross, circle, l1, ls_right), then the rest in
// byte order, so Cross with its upper-case C precedes very_long_name and zoom. Keys are padded to
// eight characters, and longer ones get a single space. Inputs are joined with ", " inside quotes,
// and an empty list writes "". The empty mouse map writes no section, and the kept text's trailing
// blank line is not repeated.
TEST(InputFileRender, WritesKnownControlsFirstThenByteOrder) {
  InputFile file;
  file.keyboard = {{"l1", {}},          {"circle", {"b"}}, {"cross", {"a", "b"}},    {"Cross", {"c"}},
                   {"ls_right", {"d"}}, {"zoom", {"e"}},   {"very_long_name", {"f"}}};
  file.controller = {{"start", {"options"}}};
  file.other_sections = "[mouse]\nsens = 2\n\n";
  EXPECT_EQ(input_map::render(file), std::string(input_map::file_header) +
                                         "\n"
                                         "[keyboard]\n"
                                         "cross    = \"a, b\"\n"
                                         "circle   = \"b\"\n"
                                         "l1       = \"\"\n"
                                         "ls_right = \"d\"\n"
                                         "Cross    = \"c\"\n"
                                         "very_long_name = \"f\"\n"
                                         "zoom     = \"e\"\n"
                                         "\n"
                                         "[controller]\n"
                                         "start    = \"options\"\n"
                                         "\n"
                                         "[mouse]\n"
                                         "sens = 2\n");
}

// Rendering what was parsed and parsing it again must give an equal InputFile and identical bytes;
// the kept mouse section's indented comment survives, with one blank line before [other].
TEST(InputFileRender, RoundTripsThroughParse) {
  const std::string text =
      "[keyboard]\ncross = a, b\nCircle = none\n[pad]\nr2 = [\"rt\"]\n[mouse]\n  # kept\nx = 1\n[other]\ny = 2\n";
  const InputFile first = input_map::parse(text);
  const std::string rendered = input_map::render(first);
  const InputFile second = input_map::parse(rendered);
  EXPECT_EQ(second, first);
  EXPECT_EQ(input_map::render(second), rendered);
  EXPECT_NE(rendered.find("\n[mouse]\n  # kept\nx = 1\n\n[other]\ny = 2\n"), std::string::npos) << rendered;
}

TEST(InputFileRender, PadsByCharactersNotBytes) {
  InputFile file;
  file.keyboard = {{"\xC3\xA9t\xC3\xA9", {"x"}}};  // "été": 3 characters, 5 bytes
  // Three characters plus five spaces reach the width of eight, so six spaces precede the equals
  // sign.
  EXPECT_TRUE(input_map::render(file).ends_with("\xC3\xA9t\xC3\xA9      = \"x\"\n"));
}

struct ValidateCase {
  const char* name;
  input_map::Bindings bindings;
  // nullopt means the bindings pass; otherwise it is the exact first error.
  std::optional<std::string> message;
};

class Validate : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(Validate, ChecksTheNameForm) { EXPECT_EQ(input_map::validate(GetParam().bindings), GetParam().message); }

// A control name is 1 to 32 ASCII characters without blanks or hyphens; inputs such as Key_A and
// pad0 pass, but k-1 and the empty input do not. Messages quote the bad name with quotes,
// backslashes, newlines and control bytes escaped. Checking runs keyboard, then mouse buttons,
// then controller, and within an entry the key before its inputs, so the first failure found is
// the one reported.
INSTANTIATE_TEST_SUITE_P(
    Names, Validate,
    ::testing::Values(
        ValidateCase{
            "valid", {{{"cross", {"Key_A", "pad0"}}}, {{"l1", {}}}, {{std::string(32, 'x'), {"b"}}}}, std::nullopt},
        ValidateCase{"empty_key", {{{"", {"a"}}}, {}, {}}, "\"\": not a control name"},
        ValidateCase{"key_of_33",
                     {{}, {}, {{std::string(33, 'k'), {}}}},
                     "\"" + std::string(33, 'k') + "\": not a control name"},
        ValidateCase{"key_with_blank", {{{"left stick", {}}}, {}, {}}, "\"left stick\": not a control name"},
        ValidateCase{"key_with_hyphen", {{{"l-1", {}}}, {}, {}}, "\"l-1\": not a control name"},
        ValidateCase{"non_ascii_key", {{{"\xC3\xA9", {}}}, {}, {}}, "\"\xC3\xA9\": not a control name"},
        ValidateCase{
            "escapes", {{{"cross", {"a\"b\\c\n\x01"}}}, {}, {}}, "\"a\\\"b\\\\c\\n\\u{1}\": not an input name"},
        ValidateCase{"empty_input", {{}, {{"l2", {""}}}, {}}, "\"\": not an input name"},
        ValidateCase{"keyboard_before_mouse_before_controller",
                     {{{"ok", {"k-1"}}}, {{"bad key", {}}}, {{"bad-pad", {}}}},
                     "\"k-1\": not an input name"},
        ValidateCase{"key_before_its_inputs", {{}, {{"b-", {"x-"}}}, {{"bad-pad", {}}}}, "\"b-\": not a control name"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
