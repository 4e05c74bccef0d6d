/*
 * Tests launch_env, which turns settings, an install's file tree and an optional controls-file
 * probe into the ordered list of variable pairs the game starts with. env_of pins the install to
 * one file tree, and around_defaults wraps the expected rows in the pairs that default settings
 * give, so each case states only what its change adds. A parametrized table walks each setting's
 * condition, trimming, clamping and number format. Single tests cover the resolution scale's
 * number forms, dev_flash, the controls file, mods, extra lines and the fixed order of all rows.
 */
#include "game/launch_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/settings.h"
#include "game_install/install.h"
#include "testkit.h"

namespace {

using core::EnvPairs;
using core::Settings;
using game::InputProbe;

// Only vfs and dev_flash are set on the install. An empty dev_flash adds no pair, as the defaults
// row and DevFlashFollowsTheFileTree show together.
EnvPairs env_of(const Settings& settings, const std::optional<InputProbe>& probe = std::nullopt,
                const std::string& dev_flash = "") {
  game_install::InstallInfo install;
  install.vfs = "/games/vfs";
  install.dev_flash = dev_flash;
  return game::launch_env(settings, install, probe);
}

/// The three variables of default settings around the rows under test.
EnvPairs around_defaults(EnvPairs rows) {
  // The rows go after the language pair and before the verbose pair, which is where every
  // conditional row lands.
  EnvPairs env{{"QUORVANE2_VFS", "/games/vfs"}, {"PS3_LANG", "pt"}};
  env.insert(env.end(), rows.begin(), rows.end());
  env.emplace_back("PS3_VERBOSE", "0");
  return env;
}

// A table row pairs a change made to default settings with the pairs that change alone must add.
struct Row {
  const char* name;
  std::function<void(Settings&)> change;
  // Values just short of where a pair starts add nothing: sharpen 0.004, contrast 1.004,
  // highlights 0.004, LUT strength 0.996 and mouse sensitivity 1.0009. Sharpen 0.005 still adds
  // "0.00" and clarity -0.005 adds "-0.00", so the cut-off is tested before rounding to two
  // decimals. Contrast of zero or below adds nothing, and gamma needs gamma_override.
  EnvPairs rows;  // what appears between PS3_LANG and PS3_VERBOSE
};

class LaunchEnvRows : public testkit::SandboxTest, public ::testing::WithParamInterface<Row> {};

// The comparison is exact, so a row expecting {} shows that its setting's condition fails: the
// value is malformed, out of range or counts as unchanged.
TEST_P(LaunchEnvRows, GivesTheVariableOnlyUnderItsCondition) {
  // Linked switches: gpu_light off also empties the SSAO pair. Mouse off gives only "0" whatever
  // the sensitivity, and rumble off gives only "0" whatever the strength. gyro_always adds its
  // mode only alongside a nonzero gyro. Voice, patches, LUT path and preset, aspect, display and
  // audio device are trimmed before use.
  Settings settings = Settings::defaults();
  // Lowercase is required: aa "FXAA", upscale "MetalFX" and button icons "Xbox" add nothing, and
  // LUT preset "Warm" adds nothing, not even its strength. The pad light is trimmed, stripped of
  // its leading #s and lowercased, so " ##AbCdEf " gives "abcdef" and "OFF" gives "off"; "red",
  // "abcd" and " #1E78FF" add nothing.
  GetParam().change(settings);
  // The resolution scale rounds to the nearest quarter, so "1.6" gives "1.5", "1.875" gives "2"
  // and "1.1" gives "1". It is refused above 4, at exactly 1 or when not a number. Window size
  // passes as written, plus sign and leading zeros included, but needs digits around a single
  // lowercase x; width 159 or height 89 is refused. 4294967456 is 2^32 + 160, which would pass as
  // 160 if it wrapped.
  EXPECT_EQ(env_of(settings), around_defaults(GetParam().rows));
}

// Languages: a voice or text name with a capital or a hyphen, or one of 24 characters, adds
// nothing, while one of 23 with an underscore passes. A voice naming the game's own language is
// dropped. Patches drop empty entries and those holding a comma but keep duplicates. Two-decimal
// numbers round ties to even: 0.125 gives "0.12" and 0.375 gives "0.38". Clamps: gamma to
// 0.80–1.20, anisotropy to 16, sharpen to 1.00, contrast to 1.50, midtones to -1.00, LUT strength
// from 0.00, deadzone to 120, gyro to 400, rumble strength to 200.
INSTANTIATE_TEST_SUITE_P(
    Settings, LaunchEnvRows,
    ::testing::Values(
        Row{"defaults", [](Settings&) {}, {}},
        Row{"voice_trimmed", [](Settings& s) { s.voice_lang = " english "; }, {{"PS3_VOICE_LANG", "english"}}},
        Row{"voice_equal_to_game_language", [](Settings& s) { s.voice_lang = "brazilian"; }, {}},
        Row{"voice_malformed", [](Settings& s) { s.voice_lang = "English"; s.text_lang = "en-us"; }, {}},
        Row{"voice_of_24_characters", [](Settings& s) { s.voice_lang = std::string(24, 'a'); }, {}},
        Row{"text_of_23_characters", [](Settings& s) { s.text_lang = std::string(22, 'a') + "_"; },
            {{"PS3_TEXT_LANG", std::string(22, 'a') + "_"}}},
        Row{"patches", [](Settings& s) { s.patches = {" fix ", "", "a,b", "fix"}; }, {{"PS3_PATCHES", "fix,fix"}}},
        Row{"gpu_light_off", [](Settings& s) { s.gpu_light = false; },
            {{"LANTERNIX_ENG_GPU_LIGHT", ""}, {"LANTERNIX_ENG_GPU_SSAO", ""}}},
        Row{"gpu_ssao_off", [](Settings& s) { s.gpu_ssao = false; }, {{"LANTERNIX_ENG_GPU_SSAO", ""}}},
        Row{"skip_occlusion", [](Settings& s) { s.skip_occlusion_volumes = true; },
            {{"LANTERNIX_ENG_SKIP_FP", "5f740845528b0e62,7875289ea6b856a6"}}},
        Row{"gamma_high", [](Settings& s) { s.gamma_override = true; s.gamma = 2.0f; }, {{"PS3_DISPLAY_GAMMA", "1.20"}}},
        Row{"gamma_low", [](Settings& s) { s.gamma_override = true; s.gamma = 0.5f; }, {{"PS3_DISPLAY_GAMMA", "0.80"}}},
        Row{"gamma_without_override", [](Settings& s) { s.gamma = 0.9f; }, {}},
        Row{"aniso_1", [](Settings& s) { s.aniso = 1; }, {}},
        Row{"aniso_2", [](Settings& s) { s.aniso = 2; }, {{"PS3_ANISO", "2"}}},
        Row{"aniso_64", [](Settings& s) { s.aniso = 64; }, {{"PS3_ANISO", "16"}}},
        Row{"aa", [](Settings& s) { s.aa = "smaa"; }, {{"PS3_AA", "smaa"}}},
        Row{"aa_in_capitals", [](Settings& s) { s.aa = "FXAA"; }, {}},
        Row{"sharpen_small", [](Settings& s) { s.sharpen = 0.004f; }, {}},
        Row{"sharpen_at_threshold", [](Settings& s) { s.sharpen = 0.005f; }, {{"PS3_SHARPEN", "0.00"}}},
        Row{"sharpen_large", [](Settings& s) { s.sharpen = 3.0f; }, {{"PS3_SHARPEN", "1.00"}}},
        Row{"vibrance_negative", [](Settings& s) { s.vibrance = -0.3f; }, {{"PS3_VIBRANCE", "-0.30"}}},
        Row{"two_decimals_ties_to_even", [](Settings& s) { s.vignette = 0.125f; s.grain = 0.375f; },
            {{"PS3_VIGNETTE", "0.12"}, {"PS3_GRAIN", "0.38"}}},
        Row{"contrast_near_one", [](Settings& s) { s.contrast = 1.004f; }, {}},
        Row{"contrast_zero", [](Settings& s) { s.contrast = 0.0f; }, {}},
        Row{"contrast_negative", [](Settings& s) { s.contrast = -2.0f; }, {}},
        Row{"contrast_high", [](Settings& s) { s.contrast = 2.0f; }, {{"PS3_CONTRAST", "1.50"}}},
        Row{"lut_strength_alone", [](Settings& s) { s.lut_strength = 0.5f; s.lut_preset = "Warm"; }, {}},
        Row{"lut_path", [](Settings& s) { s.lut_path = " /luts/a.cube "; s.lut_strength = 0.5f; },
            {{"PS3_LUT", "/luts/a.cube"}, {"PS3_LUT_STRENGTH", "0.50"}}},
        Row{"lut_preset_full_strength", [](Settings& s) { s.lut_preset = " film "; s.lut_strength = 0.996f; },
            {{"PS3_LUT_PRESET", "film"}}},
        Row{"lut_strength_clamped", [](Settings& s) { s.lut_preset = "cool"; s.lut_strength = -1.0f; },
            {{"PS3_LUT_PRESET", "cool"}, {"PS3_LUT_STRENGTH", "0.00"}}},
        Row{"tone_curve",
            [](Settings& s) { s.shadows = 0.5f; s.midtones = -2.0f; s.highlights = 0.004f; s.clarity = -0.005f; },
            {{"PS3_SHADOWS", "0.50"}, {"PS3_MIDTONES", "-1.00"}, {"PS3_CLARITY", "-0.00"}}},
        Row{"mods_unusable_only", [](Settings& s) { s.mods = {".hidden", "a/b", "c\\d", "e,f", " "}; }, {}},
        Row{"upscale", [](Settings& s) { s.upscale = "metalfx"; }, {{"PS3_UPSCALE", "metalfx"}}},
        Row{"upscale_other_case", [](Settings& s) { s.upscale = "MetalFX"; }, {}},
        Row{"res_scale_rounded", [](Settings& s) { s.res_scale = "1.6"; }, {{"PS3_RES_SCALE", "1.5"}}},
        Row{"res_scale_4", [](Settings& s) { s.res_scale = "4"; }, {{"PS3_RES_SCALE", "4"}}},
        Row{"res_scale_just_above_1", [](Settings& s) { s.res_scale = "1.1"; }, {{"PS3_RES_SCALE", "1"}}},
        Row{"res_scale_half_away", [](Settings& s) { s.res_scale = "1.875"; }, {{"PS3_RES_SCALE", "2"}}},
        Row{"res_scale_trimmed", [](Settings& s) { s.res_scale = " 2 "; }, {{"PS3_RES_SCALE", "2"}}},
        Row{"res_scale_forms", [](Settings& s) { s.res_scale = "+125e-2"; }, {{"PS3_RES_SCALE", "1.25"}}},
        Row{"res_scale_above_4", [](Settings& s) { s.res_scale = "4.1"; }, {}},
        Row{"res_scale_1", [](Settings& s) { s.res_scale = "1"; }, {}},
        Row{"res_scale_not_a_number", [](Settings& s) { s.res_scale = "2x"; }, {}},
        Row{"res_scale_infinity", [](Settings& s) { s.res_scale = "inf"; }, {}},
        Row{"aspect", [](Settings& s) { s.aspect = " 21:9 "; }, {{"PS3_ASPECT", "21:9"}}},
        Row{"aspect_native", [](Settings& s) { s.aspect = "16:9"; }, {}},
        Row{"mouse_off", [](Settings& s) { s.mouse = false; s.mouse_sens = 3.0f; }, {{"PS3_MOUSE", "0"}}},
        Row{"mouse_changes",
            [](Settings& s) {
              // A sensitivity of 1.5 differs from the default and is written with two decimals.
              s.mouse_sens = 1.5f;
              s.mouse_invert_y = true;
              // A deadzone of 200 comes out as "120", the cap.
              s.mouse_deadzone = 200;
              // Capture switched off adds "0". The defaults (sensitivity 1, no inversion, deadzone
              // 30, capture on) add nothing unless the controls file maps the mouse.
              s.mouse_capture = false;
            },
            {{"PS3_MOUSE_SENS", "1.50"}, {"PS3_MOUSE_INVERT_Y", "1"}, {"PS3_MOUSE_DEADZONE", "120"}, {"PS3_MOUSE_CAPTURE", "0"}}},
        Row{"mouse_sens_within_tolerance", [](Settings& s) { s.mouse_sens = 1.0009f; }, {}},
        Row{"mouse_sens_not_clamped", [](Settings& s) { s.mouse_sens = 9.0f; s.mouse_invert_x = true; },
            {{"PS3_MOUSE_SENS", "9.00"}, {"PS3_MOUSE_INVERT_X", "1"}}},
        Row{"window_mode", [](Settings& s) { s.window_mode = "borderless"; }, {{"PS3_WINDOW_MODE", "borderless"}}},
        Row{"window_size", [](Settings& s) { s.window_size = "1280x720"; }, {{"PS3_WINDOW_SIZE", "1280x720"}}},
        Row{"window_size_plus_and_zeros", [](Settings& s) { s.window_size = "+1280x0720"; },
            {{"PS3_WINDOW_SIZE", "+1280x0720"}}},
        Row{"window_size_capital_x", [](Settings& s) { s.window_size = "1280X720"; }, {}},
        Row{"window_size_blank", [](Settings& s) { s.window_size = "1280 x720"; }, {}},
        Row{"window_size_narrow", [](Settings& s) { s.window_size = "159x720"; }, {}},
        Row{"window_size_low", [](Settings& s) { s.window_size = "1280x89"; }, {}},
        Row{"window_size_second_x", [](Settings& s) { s.window_size = "1280x720x2"; }, {}},
        Row{"window_size_beyond_32_bits", [](Settings& s) { s.window_size = "4294967456x720"; }, {}},
        Row{"game_icon", [](Settings& s) { s.game_icon = true; }, {{"PS3_WINDOW_ICON", "game"}}},
        Row{"display", [](Settings& s) { s.display = " Studio Display "; }, {{"PS3_DISPLAY", "Studio Display"}}},
        Row{"audio_and_frames",
            [](Settings& s) {
              // Each switch that differs from its default is written as "0" or "1".
              s.vsync = false;
              s.frame_gen = true;
              // The volume is passed through as it is.
              s.audio_volume = 50;
              // The device name is trimmed.
              s.audio_device = " Speakers ";
            },
            {{"PS3_VSYNC", "0"}, {"PS3_FRAMEGEN", "1"}, {"PS3_AUDIO_VOLUME", "50"}, {"PS3_AUDIO_DEVICE", "Speakers"}}},
        Row{"pad_light_cleaned", [](Settings& s) { s.pad_light = " ##AbCdEf "; }, {{"PS3_PAD_LIGHT", "abcdef"}}},
        Row{"pad_light_games_own", [](Settings& s) { s.pad_light = " #1E78FF"; }, {}},
        Row{"pad_light_off", [](Settings& s) { s.pad_light = "OFF"; }, {{"PS3_PAD_LIGHT", "off"}}},
        Row{"pad_light_name", [](Settings& s) { s.pad_light = "red"; }, {}},
        Row{"pad_light_short", [](Settings& s) { s.pad_light = "abcd"; }, {}},
        Row{"gyro_capped", [](Settings& s) { s.gyro = 1000; }, {{"PS3_PAD_GYRO", "400"}}},
        Row{"gyro_always_without_gyro", [](Settings& s) { s.gyro_always = true; }, {}},
        Row{"gyro_always", [](Settings& s) { s.gyro = 5; s.gyro_always = true; },
            {{"PS3_PAD_GYRO", "5"}, {"PS3_PAD_GYRO_MODE", "always"}}},
        Row{"rumble_off", [](Settings& s) { s.rumble = false; s.rumble_strength = 500; }, {{"PS3_RUMBLE", "0"}}},
        Row{"rumble_strength", [](Settings& s) { s.rumble_strength = 500; }, {{"PS3_RUMBLE_STRENGTH", "200"}}},
        Row{"pad_switches",
            [](Settings& s) {
              s.adaptive_triggers = false;
              s.pad_light_hit = false;
              s.heartbeat = false;
              // Only this lowercase spelling is taken, as the button_icons_other row shows.
              s.button_icons = "xbox";
            },
            {{"PS3_PAD_ADAPTIVE", "0"}, {"PS3_PAD_LIGHT_HIT", "0"}, {"PS3_HEARTBEAT", "0"}, {"PS3_BUTTON_ICONS", "xbox"}}},
        Row{"button_icons_other", [](Settings& s) { s.button_icons = "Xbox"; }, {}},
        Row{"show_fps", [](Settings& s) { s.show_fps = true; }, {{"LANTERNIX_METAL_FPS", "1"}}}),
    [](const auto& test) { return std::string(test.param.name); });

using LaunchEnv = testkit::SandboxTest;

// A dev_flash path adds its pair right after the vfs pair, ahead of the language.
TEST_F(LaunchEnv, DevFlashFollowsTheFileTree) {
  EXPECT_EQ(
      env_of(Settings::defaults(), std::nullopt, "/fw"),
      (EnvPairs{{"QUORVANE2_VFS", "/games/vfs"}, {"PS3_DEV_FLASH", "/fw"}, {"PS3_LANG", "pt"}, {"PS3_VERBOSE", "0"}}));
}

// The resolution scale as written, and each quarter from 1.25 to 4 in its shortest form.
TEST_F(LaunchEnv, ResScaleReadsDecimalsAndWritesEachQuarter) {
  struct Case {
    const char* setting;
    std::optional<std::string> value;
  };
  // Each setting is read as a decimal number, refused above 4 or at exactly 1, and then rounded to
  // a quarter. Allowed forms: a trailing dot, an exponent in either case and a plus sign. Refused
  // forms: two signs, a leading dot, hex, nan, infinity, a comma, the empty string, and 1e39 and
  // 1e-50.
  const Case cases[] = {
      {"1.25", "1.25"},
      {"1.5", "1.5"},
      {"1.75", "1.75"},
      {"2", "2"},
      {"2.25", "2.25"},
      {"2.5", "2.5"},
      {"2.75", "2.75"},
      {"3", "3"},
      {"3.25", "3.25"},
      {"3.5", "3.5"},
      {"3.75", "3.75"},
      {"4", "4"},
      {"1.125", "1.25"},  // half a quarter rounds up
      {"1.375", "1.5"},
      {"3.999999999", "4"},
      {"4.0000001", "4"},  // rounds to the float 4
      {"2.", "2"},
      {"0.2e1", "2"},
      {"25E-1", "2.5"},
      {"+3", "3"},
      {"1.0000001", "1"},            // the float just above 1
      {"1.00000001", std::nullopt},  // the float 1
      {"4.001", std::nullopt},
      {"-2", std::nullopt},
      {"+-2", std::nullopt},
      {".", std::nullopt},
      {".5e1", std::nullopt},
      {"1e39", std::nullopt},
      {"1e-50", std::nullopt},
      {"2e", std::nullopt},
      {"0x2", std::nullopt},
      {"nan", std::nullopt},
      {"infinity", std::nullopt},
      {"2,5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    Settings settings = Settings::defaults();
    settings.res_scale = c.setting;
    EnvPairs rows;
    // With no expected value the row list stays empty, so only the default pairs may appear.
    if (c.value) rows.emplace_back("PS3_RES_SCALE", *c.value);
    EXPECT_EQ(env_of(settings), around_defaults(rows)) << c.setting;
  }
}

// The language pair carries game_lang exactly as written, blanks included. "PT-BR" still counts as
// the language of voice "brazilian", so no voice pair appears; " pt" does not, so the voice pair
// comes back.
TEST_F(LaunchEnv, GameLanguageFileNameIgnoresCaseButNotBlanks) {
  Settings settings = Settings::defaults();
  settings.voice_lang = "brazilian";
  settings.game_lang = "PT-BR";
  EXPECT_EQ(env_of(settings), (EnvPairs{{"QUORVANE2_VFS", "/games/vfs"}, {"PS3_LANG", "PT-BR"}, {"PS3_VERBOSE", "0"}}));
  settings.game_lang = " pt";
  EXPECT_EQ(env_of(settings), (EnvPairs{{"QUORVANE2_VFS", "/games/vfs"},
                                        {"PS3_LANG", " pt"},
                                        {"PS3_VOICE_LANG", "brazilian"},
                                        {"PS3_VERBOSE", "0"}}));
}

TEST_F(LaunchEnv, ControlsFileWithMouseForcesTheMouseBlock) {
  // A controls file that maps the mouse adds the input map and the whole mouse block, defaults
  // included: sensitivity "1.00", no inversion, deadzone "30" and capture "1".
  const InputProbe mouse{"/data/input.toml", true};
  EXPECT_EQ(env_of(Settings::defaults(), mouse), around_defaults({{"PS3_INPUT_MAP", "/data/input.toml"},
                                                                  {"PS3_MOUSE", "1"},
                                                                  {"PS3_MOUSE_SENS", "1.00"},
                                                                  {"PS3_MOUSE_INVERT_Y", "0"},
                                                                  {"PS3_MOUSE_INVERT_X", "0"},
                                                                  {"PS3_MOUSE_DEADZONE", "30"},
                                                                  {"PS3_MOUSE_CAPTURE", "1"}}));
  EXPECT_EQ(env_of(Settings::defaults(), InputProbe{"/data/input.toml", false}),
            around_defaults({{"PS3_INPUT_MAP", "/data/input.toml"}}));

  Settings off = Settings::defaults();
  off.mouse = false;
  // With the mouse off, a mapped mouse still gives only the single "0" and no block.
  EXPECT_EQ(env_of(off, mouse), around_defaults({{"PS3_INPUT_MAP", "/data/input.toml"}, {"PS3_MOUSE", "0"}}));
}

TEST_F(LaunchEnv, ModsNameTheirFolder) {
  Settings settings = Settings::defaults();
  // Mods are trimmed and unusable names dropped, and unlike patches duplicates go too, so " hd "
  // and "hd" give one "hd". The folder pair comes first, under the data root.
  settings.mods = {" hd ", ".hidden", "a/b", "hd", "ui"};
  EXPECT_EQ(env_of(settings),
            around_defaults({{"PS3_MODS_DIR", (sandbox.data_root() / "mods").string()}, {"PS3_MODS", "hd,ui"}}));
}

TEST_F(LaunchEnv, ExtraLinesComeLastAndOverrideInOrder) {
  Settings settings = Settings::defaults();
  settings.show_fps = true;
  // A comment line is skipped, and an "export " prefix and double quotes are stripped. Every
  // remaining line is added after all rows, in order, with repeated names kept as separate pairs.
  settings.extra_env = "PS3_VERBOSE=1\n# note\nexport PS3_LANG=\"en\"\nPS3_VERBOSE=2\n";
  // The rows are untouched by the extra lines: the language stays "pt" and verbose "0" comes
  // before the lines that repeat them.
  EXPECT_EQ(env_of(settings), (EnvPairs{{"QUORVANE2_VFS", "/games/vfs"},
                                        {"PS3_LANG", "pt"},
                                        {"LANTERNIX_METAL_FPS", "1"},
                                        {"PS3_VERBOSE", "0"},
                                        {"PS3_VERBOSE", "1"},
                                        {"PS3_LANG", "en"},
                                        {"PS3_VERBOSE", "2"}}));
}

// An environment entry ends at a NUL: an extra line holding one, written into
// the settings file by hand, is left out whole; the lines around it stay.
TEST_F(LaunchEnv, ExtraLinesHoldingANulAreLeftOut) {
  using namespace std::string_literals;
  Settings edited = Settings::defaults();
  edited.extra_env = "PS3_SHADER_CACHE=/docs\0/shader-cache\nPS3_GAMEDATA_ROOT=/docs\0\nPS3\0X=1\nPS3_VERBOSE=1"s;
  // Writing and then loading the settings file sends the NULs through the file on disk.
  ASSERT_TRUE(core::write_settings(edited));
  Settings clean = Settings::defaults();
  clean.extra_env = "PS3_VERBOSE=1";
  // Matching the list from the clean line alone shows that each line holding a NUL left nothing
  // behind, not even its part before the NUL.
  EXPECT_EQ(env_of(core::load_settings_file()), env_of(clean));
}

// Every row at once: the variables come in the table's order.
TEST_F(LaunchEnv, RowsComeInTheirFixedOrder) {
  Settings s = Settings::defaults();
  s.voice_lang = "english";
  s.text_lang = "french";
  s.patches = {"p"};
  s.gpu_light = false;
  s.skip_occlusion_volumes = true;
  s.gamma_override = true;
  s.aniso = 4;
  s.aa = "fxaa";
  s.sharpen = s.vibrance = s.vignette = s.grain = 0.5f;
  s.contrast = 1.2f;
  s.lut_path = "/l";
  s.lut_preset = "vivid";
  s.lut_strength = 0.5f;
  s.shadows = s.midtones = s.highlights = s.clarity = 0.1f;
  s.mods = {"m"};
  s.upscale = "metalfx";
  s.res_scale = "2";
  s.aspect = "32:9";
  s.window_mode = "fullscreen";
  s.window_size = "800x600";
  s.game_icon = true;
  s.display = "d";
  s.vsync = false;
  s.frame_gen = true;
  s.audio_volume = 10;
  s.audio_device = "a";
  s.adaptive_triggers = false;
  s.pad_light = "off";
  s.pad_light_hit = false;
  s.gyro = 9;
  s.gyro_always = true;
  s.rumble_strength = 50;
  s.heartbeat = false;
  s.button_icons = "keyboard";
  s.show_fps = true;
  s.extra_env = "X=1";
  std::vector<std::string> names;
  // A dev_flash path and a probe with a mouse make those rows appear too.
  for (const auto& [name, value] : env_of(s, InputProbe{"/i", true}, "/fw")) names.push_back(name);
  // Only names are compared, since values are covered by the table. The extra line's "X" comes
  // last, after verbose.
  EXPECT_EQ(names, (std::vector<std::string>{"QUORVANE2_VFS",
                                             "PS3_DEV_FLASH",
                                             "PS3_LANG",
                                             "PS3_VOICE_LANG",
                                             "PS3_TEXT_LANG",
                                             "PS3_PATCHES",
                                             "LANTERNIX_ENG_GPU_LIGHT",
                                             "LANTERNIX_ENG_GPU_SSAO",
                                             "LANTERNIX_ENG_SKIP_FP",
                                             "PS3_DISPLAY_GAMMA",
                                             "PS3_ANISO",
                                             "PS3_AA",
                                             "PS3_SHARPEN",
                                             "PS3_VIBRANCE",
                                             "PS3_CONTRAST",
                                             "PS3_VIGNETTE",
                                             "PS3_GRAIN",
                                             "PS3_LUT",
                                             "PS3_LUT_PRESET",
                                             "PS3_LUT_STRENGTH",
                                             "PS3_SHADOWS",
                                             "PS3_MIDTONES",
                                             "PS3_HIGHLIGHTS",
                                             "PS3_CLARITY",
                                             "PS3_MODS_DIR",
                                             "PS3_MODS",
                                             "PS3_UPSCALE",
                                             "PS3_RES_SCALE",
                                             "PS3_ASPECT",
                                             "PS3_INPUT_MAP",
                                             "PS3_MOUSE",
                                             "PS3_MOUSE_SENS",
                                             "PS3_MOUSE_INVERT_Y",
                                             "PS3_MOUSE_INVERT_X",
                                             "PS3_MOUSE_DEADZONE",
                                             "PS3_MOUSE_CAPTURE",
                                             "PS3_WINDOW_MODE",
                                             "PS3_WINDOW_SIZE",
                                             "PS3_WINDOW_ICON",
                                             "PS3_DISPLAY",
                                             "PS3_VSYNC",
                                             "PS3_FRAMEGEN",
                                             "PS3_AUDIO_VOLUME",
                                             "PS3_AUDIO_DEVICE",
                                             "PS3_PAD_ADAPTIVE",
                                             "PS3_PAD_LIGHT",
                                             "PS3_PAD_LIGHT_HIT",
                                             "PS3_PAD_GYRO",
                                             "PS3_PAD_GYRO_MODE",
                                             "PS3_RUMBLE_STRENGTH",
                                             "PS3_HEARTBEAT",
                                             "PS3_BUTTON_ICONS",
                                             "LANTERNIX_METAL_FPS",
                                             "PS3_VERBOSE",
                                             "X"}));
}

TEST_F(LaunchEnv, ProbeReadsTheControlsFile) {
  // With no controls file in the data root the probe gives nothing.
  EXPECT_FALSE(game::input_env());
  const auto file = sandbox.data_root() / "input.toml";
  std::filesystem::create_directories(file.parent_path());
  testkit::write_text(file, "[keyboard]\ncross = a\n");
  auto probe = game::input_env();
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->path, file.string());
  EXPECT_FALSE(probe->has_mouse);
  // The mouse section is found whatever its case and with CRLF line ends.
  testkit::write_text(file, "[MOUSE]\r\nsens = 1\r\n");
  EXPECT_TRUE(game::input_env()->has_mouse);
  // A file that is not valid UTF-8 gives no probe at all, not one without a mouse.
  testkit::write_text(file, "[mouse]\nname = \xFF\n");
  EXPECT_FALSE(game::input_env());
}

}  // namespace
