/*
 * Tests how core::Settings is kept on disk: the exact JSON layout a record is written in,
 * shortest-form float text, round trips through the file and through the page's JSON, and how
 * loading treats absent, unknown, repeated, out-of-range or malformed content. The SandboxTest
 * fixture gives each test its own data root, where launcher.json is read and written.
 * load_settings_file returns a Settings, and any file it refuses yields the complete defaults.
 * write_settings returns an expected whose error is the system message alone, and save_settings
 * runs the app's icon-sync hook only after a successful write.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cstdlib>
#include <string>

#include "core/app.h"
#include "core/app_state.h"
#include "core/paths.h"
#include "core/runtime.h"
#include "core/shell.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using core::Settings;

class SettingsTest : public testkit::SandboxTest {
 protected:
  // The settings file sits directly in the sandbox's data root;
  // WriteCreatesFoldersAndLeavesOnlyTheFile checks that it is the only entry there.
  fs::path file() const { return sandbox.data_root() / "launcher.json"; }
  // Writes raw bytes as the settings file, creating the data root first because a fresh sandbox
  // may lack it; this feeds load_settings_file arbitrary, even invalid, text.
  void put_file(std::string_view text) {
    fs::create_directories(sandbox.data_root());
    testkit::write_text(file(), text);
  }
};

/// The file text of the default record, with the install folder given.
std::string default_file_text(const std::string& install_dir) {
  // Keys come in a fixed order with two-space indents, floats always carry a fraction (1.0, 0.0),
  // empty lists stay [], and no line feed follows the closing brace; any change to the writer's
  // layout or defaults must be mirrored here.
  return "{\n"
         "  \"uiLang\": \"pt-BR\",\n"
         "  \"installDir\": \"" +
         install_dir +
         "\",\n"
         "  \"gameLang\": \"pt\",\n"
         "  \"voiceLang\": \"\",\n"
         "  \"textLang\": \"\",\n"
         "  \"patches\": [],\n"
         "  \"gpuLight\": true,\n"
         "  \"gpuSsao\": true,\n"
         "  \"skipOcclusionVolumes\": false,\n"
         "  \"gammaOverride\": false,\n"
         "  \"gamma\": 1.0,\n"
         "  \"aniso\": 0,\n"
         "  \"aa\": \"\",\n"
         "  \"sharpen\": 0.0,\n"
         "  \"vibrance\": 0.0,\n"
         "  \"contrast\": 1.0,\n"
         "  \"vignette\": 0.0,\n"
         "  \"grain\": 0.0,\n"
         "  \"lutPath\": \"\",\n"
         "  \"lutStrength\": 1.0,\n"
         "  \"lutPreset\": \"\",\n"
         "  \"shadows\": 0.0,\n"
         "  \"midtones\": 0.0,\n"
         "  \"highlights\": 0.0,\n"
         "  \"clarity\": 0.0,\n"
         "  \"mods\": [],\n"
         "  \"upscale\": \"\",\n"
         "  \"resScale\": \"\",\n"
         "  \"aspect\": \"\",\n"
         "  \"mouse\": true,\n"
         "  \"mouseSens\": 1.0,\n"
         "  \"mouseInvertY\": false,\n"
         "  \"mouseInvertX\": false,\n"
         "  \"mouseDeadzone\": 30,\n"
         "  \"mouseCapture\": true,\n"
         "  \"windowMode\": \"windowed\",\n"
         "  \"windowSize\": \"\",\n"
         "  \"gameIcon\": false,\n"
         "  \"display\": \"\",\n"
         "  \"vsync\": true,\n"
         "  \"frameGen\": false,\n"
         "  \"audioVolume\": 100,\n"
         "  \"audioDevice\": \"\",\n"
         "  \"rumble\": true,\n"
         "  \"rumbleStrength\": 100,\n"
         "  \"heartbeat\": true,\n"
         "  \"adaptiveTriggers\": true,\n"
         "  \"padLight\": \"\",\n"
         "  \"padLightHit\": true,\n"
         "  \"gyro\": 0,\n"
         "  \"gyroAlways\": false,\n"
         "  \"buttonIcons\": \"auto\",\n"
         "  \"showFps\": false,\n"
         "  \"extraEnv\": \"\",\n"
         "  \"gamePaths\": [],\n"
         "  \"saveBackupsKeep\": 10,\n"
         "  \"autoUpdateCheck\": true\n"
         "}";
}

/// A record with every kind of member away from its default.
Settings unusual_record() {
  // Each value exercises an encoding edge: a quote and a backslash to escape, floats that need
  // exponents (1e-7, 3e20), the largest 32-bit unsigned value, control characters, non-ASCII text
  // in a path, and a zero count.
  Settings s = Settings::defaults();
  s.ui_lang = "en";
  s.patches = {"widescreen", "no \"blur\""};
  s.gpu_light = false;
  s.gamma = 5.0f;
  s.sharpen = 0.1f;
  s.contrast = 1.25f;
  s.grain = 1e-7f;
  s.vignette = 3e20f;
  s.highlights = -0.5f;
  s.aniso = 16;
  s.mods = {"pack\\one"};
  // 4294967295 is 2^32 - 1, the largest value this member may hold; 4294967296 appears among the
  // bad files below.
  s.mouse_deadzone = 4294967295u;
  s.extra_env = "A=1\nB=\"two\"\t\x01";
  s.game_paths = {"/Users/me/Jogos/quórvane"};
  s.save_backups_keep = 0;
  return s;
}

TEST_F(SettingsTest, NoFileGivesTheDefaults) {
  Settings loaded = core::load_settings_file();
  EXPECT_EQ(loaded, Settings::defaults());
  // The default install_dir depends on the sandbox, which is why default_file_text takes it as an
  // argument.
  EXPECT_EQ(loaded.install_dir, (sandbox.data_root() / "install").string());
  // With no file present, get_settings also returns the defaults.
  EXPECT_EQ(core::get_settings(), Settings::defaults());
}

TEST_F(SettingsTest, WritesTheExactLayout) {
  ASSERT_TRUE(core::write_settings(Settings::defaults()).has_value());
  EXPECT_EQ(testkit::read_text(file()), default_file_text((sandbox.data_root() / "install").string()));
}

TEST_F(SettingsTest, WritesListsFloatsAndEscapes) {
  std::string text = core::settings_file_text(unusual_record());
  auto has = [&](std::string_view piece) { return text.find(piece) != std::string::npos; };
  // A non-empty list puts each item on its own line with a four-space indent and closes its
  // bracket back at two spaces.
  EXPECT_TRUE(has("\n  \"patches\": [\n    \"widescreen\",\n    \"no \\\"blur\\\"\"\n  ],\n")) << text;
  EXPECT_TRUE(has("\n  \"mods\": [\n    \"pack\\\\one\"\n  ],\n")) << text;
  EXPECT_TRUE(has("\n  \"gamma\": 5.0,\n"));
  EXPECT_TRUE(has("\n  \"sharpen\": 0.1,\n"));
  EXPECT_TRUE(has("\n  \"contrast\": 1.25,\n"));
  // The exponent form has no plus sign, no leading zeros and no fraction when a single digit
  // suffices: 1e-7, 3e20.
  EXPECT_TRUE(has("\n  \"grain\": 1e-7,\n"));
  EXPECT_TRUE(has("\n  \"vignette\": 3e20,\n"));
  EXPECT_TRUE(has("\n  \"highlights\": -0.5,\n"));
  EXPECT_TRUE(has("\n  \"mouseDeadzone\": 4294967295,\n"));
  EXPECT_TRUE(has("\n  \"extraEnv\": \"A=1\\nB=\\\"two\\\"\\t\\u0001\",\n")) << text;
  EXPECT_TRUE(has("\n  \"gamePaths\": [\n    \"/Users/me/Jogos/quórvane\"\n  ],\n"));
  EXPECT_TRUE(text.ends_with("\"autoUpdateCheck\": true\n}"));
}

TEST_F(SettingsTest, FloatsUseTheirShortestForm) {
  struct Case {
    float value;
    const char* text;
  };
  // A third has no exact float, so it tests the choice of digits: 0.33333334 is the shortest
  // decimal that reads back to the same float.
  const float third = 1.0f / 3.0f;
  // Whole values up to 13 digits and fractions down to 1e-6 are written out, and others take an
  // exponent. 16777217.0f rounds to 16777216 in float. 123456789.0f is stored as 123456792, whose
  // shortest digits 12345679 give 123456790.0.
  const Case cases[] = {{1.0f, "1.0"},
                        {0.0f, "0.0"},
                        {-0.0f, "-0.0"},
                        {0.1f, "0.1"},
                        {-0.1f, "-0.1"},
                        {1.1f, "1.1"},
                        {third, "0.33333334"},
                        {-third, "-0.33333334"},
                        {third * 1e6f, "333333.34"},
                        {third * 1e13f, "3333333500000.0"},
                        {third * 1e14f, "3.3333333e13"},
                        {third * 1e-5f, "0.0000033333333"},
                        {third * 1e-6f, "3.3333333e-7"},
                        {123.456f, "123.456"},
                        {16777216.0f, "16777216.0"},
                        {16777217.0f, "16777216.0"},
                        {1e12f, "1000000000000.0"},
                        {9.999999e12f, "9999999000000.0"},
                        {1.2345679e12f, "1234568000000.0"},
                        {1e13f, "1e13"},
                        {1.5e13f, "1.5e13"},
                        {1e15f, "1e15"},
                        {-1e15f, "-1e15"},
                        {123456789.0f, "123456790.0"},
                        {-123456789.0f, "-123456790.0"},
                        {0.001234f, "0.001234"},
                        {0.00001f, "0.00001"},
                        {1e-6f, "0.000001"},
                        {1.5e-6f, "0.0000015"},
                        {1e-7f, "1e-7"},
                        {1.5e-7f, "1.5e-7"},
                        {-1.5e-7f, "-1.5e-7"},
                        {3.4028235e38f, "3.4028235e38"},
                        {-3.4028235e38f, "-3.4028235e38"},
                        {1.1754944e-38f, "1.1754944e-38"},  // the smallest normal float
                        {1e-45f, "1e-45"},                  // the smallest float
                        {-1e-45f, "-1e-45"}};
  for (const auto& c : cases) {
    Settings s = Settings::defaults();
    s.gamma = c.value;
    std::string text = core::settings_file_text(s);
    // The expected text is followed by a comma, so a longer number that starts with the same
    // digits cannot match.
    EXPECT_NE(text.find(std::string("\"gamma\": ") + c.text + ","), std::string::npos) << c.text;
    // The reply to the page carries the same short number.
    EXPECT_EQ(core::to_json(s)["gamma"].dump(), platform::Json(std::stod(c.text)).dump());
  }
}

// Every power of ten a float holds: whole numbers up to 13 digits and fractions
// down to 0.000001 are written out, the rest take an exponent.
TEST_F(SettingsTest, FloatLayoutFollowsTheMagnitude) {
  // Covers every decimal exponent a float reaches, from 1e-45, which rounds to the smallest float,
  // up to 1e38, just under FLT_MAX.
  for (int exponent = -45; exponent <= 38; ++exponent) {
    // Example: exponent 3 expects "1000.0", exponent -3 expects "0.001", and exponents 13 and -7
    // expect "1e13" and "1e-7".
    std::string expected = exponent >= 0 && exponent <= 12  ? "1" + std::string(exponent, '0') + ".0"
                           : exponent >= -6 && exponent < 0 ? "0." + std::string(-exponent - 1, '0') + "1"
                                                            : "1e" + std::to_string(exponent);
    Settings s = Settings::defaults();
    // strtof of the decimal text gives the float nearest each power of ten, the same value the
    // literal would give.
    s.gamma = std::strtof(("1e" + std::to_string(exponent)).c_str(), nullptr);
    // sharpen carries the negated value, so the negative layout is checked in the same file.
    s.sharpen = -s.gamma;
    std::string text = core::settings_file_text(s);
    EXPECT_NE(text.find("\"gamma\": " + expected + ","), std::string::npos) << expected;
    EXPECT_NE(text.find("\"sharpen\": -" + expected + ","), std::string::npos) << expected;
  }
}

TEST_F(SettingsTest, RoundTripsThroughTheFile) {
  Settings record = unusual_record();
  ASSERT_TRUE(core::write_settings(record).has_value());
  // The unusual record must survive a write and a load unchanged, including its escapes and
  // extreme floats.
  EXPECT_EQ(core::load_settings_file(), record);
  // And through the JSON the page sends back.
  auto decoded = core::settings_from_json(platform::parse_strict(core::to_json(record).dump()).value());
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(*decoded, record);
}

TEST_F(SettingsTest, MissingKeysTakeDefaultsAndUnknownKeysAreSkipped) {
  put_file("{\"gameLang\":\"en\"}");
  Settings expected = Settings::defaults();
  expected.game_lang = "en";
  EXPECT_EQ(core::load_settings_file(), expected);

  // Leading spaces, a trailing line feed, the integer 5 for a float member and a nested unknown
  // value are all accepted.
  put_file("  {\"future\": {\"deep\": [1, {\"x\": null}]}, \"gamma\": 5, \"aniso\": 8, \"gameLang\": \"en\"}\n");
  expected.gamma = 5.0f;
  expected.aniso = 8;
  EXPECT_EQ(core::load_settings_file(), expected);
}

TEST_F(SettingsTest, RepeatsOfKeysOutsideTheTableAreSkippedToo) {
  Settings expected = Settings::defaults();
  expected.game_lang = "en";
  // Repeats under unknown keys, inside nested objects or inside arrays are not checked; only a
  // repeated top-level key of the table refuses the file.
  for (const std::string text : {
           R"({"gameLang":"en","future":1,"future":2})",
           R"({"gameLang":"en","x":{"a":1,"a":2}})",
           R"({"x":[{"gameLang":"pt","gameLang":"es"}],"gameLang":"en","x":{"gameLang":"pt","gameLang":"es"}})",
       }) {
    put_file(text);
    EXPECT_EQ(core::load_settings_file(), expected) << text;
  }
  // A key of the table given twice still discards the whole file.
  put_file(R"({"gameLang":"en","future":1,"future":2,"gameLang":"en"})");
  EXPECT_EQ(core::load_settings_file(), Settings::defaults());
}

TEST_F(SettingsTest, FloatsBeyondTheFloatRangeAreClampedNotRefused) {
  // 1e39 and -3.5e38 lie past FLT_MAX (about 3.4028235e38) and are clamped to plus or minus
  // FLT_MAX, whereas 1e400, which the JSON reader cannot hold, refuses the file.
  put_file(R"({"gameLang":"en","gamma":1e39,"sharpen":-3.5e38,"contrast":3.4028235e38})");
  Settings expected = Settings::defaults();
  expected.game_lang = "en";
  expected.gamma = FLT_MAX;
  expected.sharpen = -FLT_MAX;
  expected.contrast = FLT_MAX;
  EXPECT_EQ(core::load_settings_file(), expected);
}

TEST_F(SettingsTest, AnyBadFileGivesTheCompleteDefaults) {
  // Each entry on its own must make loading return the defaults, not a partly read record; most
  // entries carry gameLang "en" to show it is not kept. The counts 25 and 18 keep the embedded NUL
  // in the string, where a plain literal would stop at it.
  const std::string bad_files[] = {
      "",
      "not json",
      "[]",
      "\"text\"",
      "{\"gameLang\":\"en\"",                       // cut short
      "{\"gameLang\":\"en\",\"gameLang\":\"es\"}",  // duplicate key
      "{\"gameLang\":\"en\"} {}",                   // trailing text
      "{\"gameLang\":\"en\"}x",
      std::string("{\"gameLang\":\"en\"}\0garbage", 25),  // a NUL byte is no end of the text
      std::string("{\"gameLang\":\"en\"}\0", 18),
      std::string("{\"gameLang\":\"en\0\"}", 18),
      "\xEF\xBB\xBF{\"gameLang\":\"en\"}",                   // byte-order mark
      "{\"gameLang\":\"en\",\"mouseDeadzone\":30.5}",        // fraction for an unsigned member
      "{\"gameLang\":\"en\",\"mouseDeadzone\":-1}",          // negative
      "{\"gameLang\":\"en\",\"mouseDeadzone\":4294967296}",  // does not fit 32 bits
      "{\"gameLang\":\"en\",\"display\":null}",              // null for a text
      "{\"gameLang\":\"en\",\"gpuLight\":1}",
      "{\"gameLang\":\"en\",\"patches\":[\"a\",1]}",
      "{\"gameLang\":\"en\",\"mods\":\"a\"}",
      "{\"gameLang\":\"en\",\"gamma\":\"1\"}",
      "{\"gameLang\":\"en\",\"gamma\":1e400}",  // beyond what the JSON reader holds
      "{\"gameLang\":\"en\",\"aa\":\"\xFF\"}",  // not UTF-8
  };
  // The same file path is overwritten on every pass, so each load sees only one bad text.
  for (const auto& text : bad_files) {
    put_file(text);
    EXPECT_EQ(core::load_settings_file(), Settings::defaults()) << text;
  }
  // The bad file stays until the next write.
  EXPECT_EQ(testkit::read_text(file()), bad_files[std::size(bad_files) - 1]);
}

TEST_F(SettingsTest, DecodingNamesTheKeyOfAWrongType) {
  // The error text must name the key that has the wrong type.
  auto decoded = core::settings_from_json(platform::Json::parse(R"({"aniso": 1.5})"));
  ASSERT_FALSE(decoded.has_value());
  EXPECT_NE(decoded.error().find("aniso"), std::string::npos);
  // A top-level array is refused as a whole.
  EXPECT_FALSE(core::settings_from_json(platform::Json::array()).has_value());
}

TEST_F(SettingsTest, DecodingRefusesARepeatOnlyOfAKeyOfTheTable) {
  auto decode = [](const char* text) { return core::settings_from_json(platform::parse_strict(text).value()); };
  // The nested repeat of "a" and the top-level repeat of "future" both pass, because neither key
  // is in the table.
  auto skipped = decode(R"({"gameLang": "en", "future": 1, "x": {"a": 1, "a": 2}, "future": 2})");
  ASSERT_TRUE(skipped.has_value()) << skipped.error();
  EXPECT_EQ(skipped->game_lang, "en");
  // Column 29 is the closing quote of the second "gameLang" in this text.
  EXPECT_EQ(decode(R"({"gameLang": "en", "gameLang": "pt"})").error(),
            "duplicate field `gameLang` at line 1 column 29");
  // The record itself given twice, as a command's argument.
  auto twice = platform::parse_strict(R"({"settings": {}, "settings": {}})").value();
  EXPECT_EQ(core::settings_from_json(twice["settings"]).error(), "duplicate field `settings` at line 1 column 27");
}

TEST_F(SettingsTest, WriteCreatesFoldersAndLeavesOnlyTheFile) {
  ASSERT_TRUE(core::write_settings(unusual_record()).has_value());
  ASSERT_TRUE(core::write_settings(Settings::defaults()).has_value());
  std::vector<std::string> names;
  // Exactly one entry after two writes: no temporary file from writing may remain.
  for (const auto& entry : fs::directory_iterator(sandbox.data_root())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"launcher.json"});
}

TEST_F(SettingsTest, WriteFailureIsTheSystemTextAlone) {
  // The data folder's parent is a file.
  testkit::write_text(sandbox.home() / "Library", "not a folder");
  // Creating the data folder under a regular file fails with ENOTDIR, and the error is only the
  // system message, with no path or prefix.
  auto written = core::write_settings(Settings::defaults());
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Not a directory");

  // The rename fails: the old file stays, no temporary file remains.
  fs::remove(sandbox.home() / "Library");
  put_file("{\"gameLang\":\"en\"}");
  fs::path blocked = sandbox.data_root() / "launcher.json";
  fs::remove(blocked);
  // A non-empty folder now stands where launcher.json was, so renaming the new file over it fails.
  fs::create_directories(blocked / "inside");
  written = core::write_settings(Settings::defaults());
  ASSERT_FALSE(written.has_value());
  // No colon: the error carries no path or label in front of the system text.
  EXPECT_EQ(written.error().find(':'), std::string::npos) << written.error();
  std::size_t entries = std::distance(fs::directory_iterator(sandbox.data_root()), fs::directory_iterator());
  // The single entry is the blocking folder itself, so the temporary file was removed after the
  // failed rename.
  EXPECT_EQ(entries, 1u);
}

/// A shell that does nothing; settings never reach the window.
class QuietShell : public core::Shell {
 public:
  void emit(std::string_view, platform::Json) override {}
  // Declines to run anything on a main thread, so nothing here reaches a window.
  bool post_to_main(std::function<void()>) override { return false; }
  void quit(int) override {}
  void restart() override {}
  std::optional<fs::path> resource_dir() const override { return std::nullopt; }
  std::optional<std::string> set_dock_icon(const std::optional<platform::RgbaImage>&) override { return std::nullopt; }
  std::string bundle_identifier() const override { return "test"; }
  std::string version() const override { return "0"; }
};

// A namespace-level counter, because the hook is a captureless lambda.
std::atomic<int> icon_syncs{0};

TEST_F(SettingsTest, SaveStartsAnIconSyncOnlyAfterAWrite) {
  QuietShell shell;
  core::AppState state;
  core::Runtime runtime(1, 1);
  // The hook counts each call; save_settings must call it once per successful write.
  const core::Hooks hooks{[](core::App&) { ++icon_syncs; }};
  core::App app{shell, state, runtime, &hooks};

  Settings record = unusual_record();
  ASSERT_TRUE(core::save_settings(app, record).has_value());
  EXPECT_EQ(icon_syncs, 1);
  EXPECT_EQ(core::get_settings(), record);

  fs::remove_all(sandbox.home() / "Library");
  // A regular file where the Library folder was blocks the write, so the save fails and the count
  // must stay at 1.
  testkit::write_text(sandbox.home() / "Library", "blocks the data folder");
  EXPECT_FALSE(core::save_settings(app, record).has_value());
  EXPECT_EQ(icon_syncs, 1);
}

}  // namespace
