/*
 * Runs the save_input_map and get_input_map commands straight from the input_map command table
 * against a headless app, then checks the bytes left in input.toml under the sandbox data root.
 * The fixture's call finds a row by name, expects its runs field to be core::Runs::main, and runs
 * it with the given arguments; save wraps a bindings value for it. Reading never creates the file.
 * Saving writes the fixed header, then only the non-empty owned sections, then the other sections
 * the old file held. Files that are not readable text, or not regular files, are moved to
 * input.toml.bak before a save.
 */
#include "input_map/controls_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/app.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "input_map/bindings_json.h"
#include "input_map/commands.h"
#include "shell/headless/headless_shell.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;

class ControlsFile : public testkit::SandboxTest {
 protected:
  shell::HeadlessShell shell;
  core::AppState state;
  core::Runtime runtime{1, 1};
  // Declared after the three objects it is given, so they are constructed before it.
  core::App app{shell, state, runtime};
  const std::vector<core::Command> rows = input_map::commands();

  fs::path file() { return sandbox.data_root() / "input.toml"; }

  void write_file(std::string_view bytes) {
    fs::create_directories(file().parent_path());
    testkit::write_text(file(), bytes);
  }

  // args defaults to an empty object, which is how MalformedArgumentIsTheRoutersArgumentError
  // sends no bindings at all.
  core::Result call(std::string_view name, const Json& args = Json::object()) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const core::Command& c) { return c.name == name; });
    EXPECT_NE(row, rows.end()) << name;
    EXPECT_EQ(row->runs, core::Runs::main) << name;
    return row->run(core::Args(name, args), app);
  }

  core::Result save(const Json& bindings) { return call("save_input_map", {{"bindings", bindings}}); }
};

// The shape get_input_map returns for a missing file, and the value that makes a save write the
// header alone.
const Json empty_bindings = {
    {"keyboard", Json::object()}, {"mouseButtons", Json::object()}, {"controller", Json::object()}};

TEST_F(ControlsFile, MissingFileReadsAsThreeEmptyMaps) {
  const auto view = call("get_input_map");
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->dump(), Json({{"path", file().string()}, {"exists", false}, {"bindings", empty_bindings}}).dump());
}

TEST_F(ControlsFile, FirstSaveWritesTheHeaderAndTheNonEmptySections) {
  const auto saved = save({{"controller", {{"cross", {"a"}}}}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, file().string());
  // Only the controller map is non-empty, so only [controller] follows the header; the short key
  // is padded to eight characters before " = ".
  EXPECT_EQ(testkit::read_text(file()), std::string(input_map::file_header) + "\n[controller]\ncross    = \"a\"\n");

  const auto view = call("get_input_map");
  ASSERT_TRUE(view);
  EXPECT_EQ((*view)["exists"], true);
  EXPECT_EQ((*view)["bindings"]["controller"], Json({{"cross", {"a"}}}));
}

TEST_F(ControlsFile, SavingEmptyMapsOverOwnedSectionsLeavesTheHeader) {
  // [pad] counts as the controller section, so both sections here are owned and are dropped along
  // with the user's comment, leaving only the header.
  write_file("# mine\n[keyboard]\ncross = a\n[pad]\nl1 = b\n");
  ASSERT_TRUE(save(empty_bindings));
  EXPECT_EQ(testkit::read_text(file()), input_map::file_header);
}

TEST_F(ControlsFile, SaveKeepsTheGamesOwnSections) {
  // CRLF lines come back as LF; the comment inside the owned keyboard section is lost, while the
  // mouse section keeps its indent and inline comment.
  write_file("[keyboard]\r\n# gone\r\ncross = a\r\n[mouse]\r\n  sens = 2 # fast\r\n");
  ASSERT_TRUE(save({{"keyboard", {{"Cross", {"b"}}, {"circle", {"none"}}}}}));
  EXPECT_EQ(testkit::read_text(file()), std::string(input_map::file_header) +
                                            "\n[keyboard]\ncircle   = \"none\"\nCross    = \"b\"\n"
                                            "\n[mouse]\n  sens = 2 # fast\n");
  // The old file read as text, so nothing is moved aside.
  EXPECT_FALSE(fs::exists(sandbox.data_root() / "input.toml.bak"));

  // Read back: the key in lower case, the input "none" dropped.
  const auto view = call("get_input_map");
  ASSERT_TRUE(view);
  // Cross is stored as written but reads back as cross, and circle's none becomes an empty list.
  EXPECT_EQ((*view)["bindings"]["keyboard"], Json({{"circle", Json::array()}, {"cross", {"b"}}}));
}

// Some editors save a byte order mark first; the first section's header after it
// is still seen, so neither the game's mouse section nor the user's keys are lost.
TEST_F(ControlsFile, AByteOrderMarkHidesNoSection) {
  const std::string bom = "\xEF\xBB\xBF";
  write_file(bom + "[mouse]\nsens = 2\n\n[keyboard]\ncross = \"Q\"\n");
  auto view = call("get_input_map");
  ASSERT_TRUE(view);
  EXPECT_EQ((*view)["bindings"]["keyboard"], Json({{"cross", {"Q"}}}));
  ASSERT_TRUE(save({{"keyboard", {{"cross", {"E"}}}}}));
  EXPECT_EQ(testkit::read_text(file()),
            std::string(input_map::file_header) + "\n[keyboard]\ncross    = \"E\"\n\n[mouse]\nsens = 2\n");

  // Here the mark sits directly before an owned header, which must still be recognised.
  write_file(bom + "[keyboard]\ncircle = \"Y\"\n");
  view = call("get_input_map");
  ASSERT_TRUE(view);
  EXPECT_EQ((*view)["bindings"]["keyboard"], Json({{"circle", {"Y"}}}));
}

// A file that exists but cannot be read as text would lose the game's sections
// on a save; it is moved aside first.
TEST_F(ControlsFile, UnreadableFileIsMovedAsideBeforeTheSave) {
  const std::string latin1 = "[mouse]\nname = caf\xE9\n";
  write_file(latin1);
  const auto view = call("get_input_map");
  ASSERT_TRUE(view);
  // A file that is not valid text reads as not existing, yet the next save keeps it as .bak.
  EXPECT_EQ((*view)["exists"], false);

  ASSERT_TRUE(save({{"keyboard", {{"cross", {"a"}}}}}));
  EXPECT_EQ(testkit::read_text(sandbox.data_root() / "input.toml.bak"), latin1);
  EXPECT_EQ(testkit::read_text(file()), std::string(input_map::file_header) + "\n[keyboard]\ncross    = \"a\"\n");
}

TEST_F(ControlsFile, NonRegularFilesAreNotReadAndMovedAside) {
  fs::create_directories(sandbox.data_root());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  const auto view = call("get_input_map");  // must not block on the FIFO
  ASSERT_TRUE(view);
  EXPECT_EQ((*view)["exists"], false);
  ASSERT_TRUE(save(empty_bindings));
  // The save renames the FIFO to .bak instead of opening it, then writes a regular file.
  EXPECT_TRUE(fs::is_fifo(sandbox.data_root() / "input.toml.bak"));
  EXPECT_EQ(testkit::read_text(file()), input_map::file_header);

  fs::remove(file());
  fs::create_directory_symlink("/dev/zero", file());
  // A symlink to a device is refused by read_controls as well.
  EXPECT_FALSE(input_map::read_controls(file()));
}

// Nothing planted beside the file (here a FIFO) holds up or redirects the write.
TEST_F(ControlsFile, WritesThroughAFreshTemporaryFile) {
  fs::create_directories(sandbox.data_root());
  ASSERT_EQ(::mkfifo((sandbox.data_root() / "input.toml.tmp").c_str(), 0600), 0);
  ASSERT_TRUE(save(empty_bindings));
  EXPECT_EQ(testkit::read_text(file()), input_map::file_header);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(sandbox.data_root())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // Only these two names remain: the planted FIFO is untouched, and whatever temporary file the
  // save used is gone.
  EXPECT_EQ(names, (std::vector<std::string>{"input.toml", "input.toml.tmp"}));
}

TEST_F(ControlsFile, InvalidNamesWriteNothing) {
  write_file("[keyboard]\ncross = a\n");
  const auto saved = save({{"keyboard", {{"left stick", {"a"}}}}});
  // Validation fails before anything is written, so the file keeps its bytes.
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "\"left stick\": not a control name");
  EXPECT_EQ(testkit::read_text(file()), "[keyboard]\ncross = a\n");
}

TEST_F(ControlsFile, FailedWriteAnswersTheSystemTextAlone) {
  // "Library" is a file, so the data folder cannot be made.
  testkit::write_text(sandbox.home() / "Library", "");
  const auto saved = save(empty_bindings);
  ASSERT_FALSE(saved);
  // The answer is the system's error text with no path added.
  EXPECT_EQ(saved.error(), "Not a directory");
}

// An object is read by its three keys and other keys such as x are ignored; a list gives the maps
// in keyboard, mouse, controller order, and a shorter list leaves the remaining maps empty.
TEST(BindingsArgument, AcceptsTheObjectOrAListOfMaps) {
  const input_map::Bindings expected{{{"cross", {"a"}}}, {}, {{"l1", {"b", "c"}}}};
  EXPECT_EQ(
      input_map::bindings_from_json({{"keyboard", {{"cross", {"a"}}}}, {"controller", {{"l1", {"b", "c"}}}}, {"x", 1}}),
      expected);
  EXPECT_EQ(input_map::bindings_from_json(Json::array({{{"cross", {"a"}}}, Json::object(), {{"l1", {"b", "c"}}}})),
            expected);
  EXPECT_EQ(input_map::bindings_from_json(Json::array({{{"cross", {"a"}}}})),
            (input_map::Bindings{{{"cross", {"a"}}}, {}, {}}));
  EXPECT_EQ(input_map::to_json(expected).dump(),
            R"({"keyboard":{"cross":["a"]},"mouseButtons":{},"controller":{"l1":["b","c"]}})");

  // Rejected inputs: a list of four maps, a bare string, a string where an input list belongs, a
  // list where a map belongs, and a non-string input.
  for (const Json& bad : {Json::array({Json::object(), Json::object(), Json::object(), Json::object()}), Json("text"),
                          Json({{"keyboard", {{"cross", "a"}}}}), Json({{"mouseButtons", Json::array()}}),
                          Json({{"controller", {{"cross", {1}}}}})}) {
    EXPECT_FALSE(input_map::bindings_from_json(bad)) << bad.dump();
  }
}

TEST_F(ControlsFile, MalformedArgumentIsTheRoutersArgumentError) {
  const auto saved = save(Json::array({Json::object(), Json::object(), Json::object(), Json::object()}));
  ASSERT_FALSE(saved);
  // Malformed bindings and missing bindings both fail at the argument stage, so no file is
  // created.
  EXPECT_TRUE(saved.error().starts_with("invalid argument `bindings` for command `save_input_map`: ")) << saved.error();
  EXPECT_FALSE(call("save_input_map"));
  EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
