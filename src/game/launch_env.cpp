/*
 * Turns the launcher settings and the installed port into the ordered list of environment
 * variables the game starts with. Most settings are checked or clamped first and written only when
 * they differ from the game's own default, so an untouched setting adds no row; a few rows are
 * always present. The controls-file probe decides whether the input map is passed and whether
 * every mouse row is forced. The user's extra lines come last, after every row built here.
 */
#include "game/launch_env.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "core/paths.h"
#include "core/settings.h"
#include "game_install/install.h"
#include "input_map/controls_file.h"
#include "mods/env_list.h"
#include "platform/decimal.h"
#include "platform/utf8.h"

namespace game {
namespace {

// Thresholds are 32-bit floats, compared in 32-bit arithmetic.
constexpr float min_effect = 0.005f;

// For example 1.234f becomes "1.23"; the scalar picture and mouse values are written with this
// precision.
std::string two_decimals(float value) { return fmt::format("{:.2f}", value); }

/// The shortest text that reads back as the same float, without a point when
/// whole. Every fmt version writes it without an exponent from 0.0001 to below
/// 10^7; the resolution scale stays within 1 to 4.
std::string shortest(float value) { return fmt::format("{}", value); }

std::string whole(std::uint32_t value) { return std::to_string(value); }

std::string flag(bool on) { return on ? "1" : "0"; }

// Only A to Z change, so the bytes of non-ASCII characters pass through untouched.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

/// The game-language file name of a gameLang code (lower-cased, not trimmed).
std::optional<std::string_view> language_file_name(std::string_view game_lang) {
  static constexpr std::pair<std::string_view, std::string_view> names[] = {
      {"pt", "brazilian"},  {"pt-br", "brazilian"}, {"pt-pt", "portuguese"}, {"en", "english"},    {"en-us", "english"},
      {"en-gb", "british"}, {"es", "latino"},       {"es-419", "latino"},    {"es-es", "spanish"}, {"fr", "french"},
      {"de", "german"},     {"it", "italian"},      {"nl", "dutch"},         {"pl", "polish"},     {"ru", "russian"},
      {"tr", "turkish"},    {"ja", "japanese"},     {"ko", "korean"},        {"zh-t", "chinese"},
  };
  // The match is exact after lower-casing: "PT-BR" finds "brazilian", while " pt" with a space
  // finds nothing.
  const std::string code = ascii_lower(game_lang);
  for (const auto& [key, name] : names) {
    if (key == code) return name;
  }
  return std::nullopt;
}

/// A voice or text language to pass: 1 to 23 lower-case ASCII letters or "_",
/// and not the game language's own file name.
std::optional<std::string> extra_language(std::string_view setting, std::optional<std::string_view> game_file_name) {
  std::string_view name = platform::trim(setting);
  bool well_formed = !name.empty() && name.size() <= 23 &&
                     std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
  // A comparison with an empty optional is never equal, so an unknown game language drops nothing.
  // With game "en" the file name is "english", so a voice setting "english" adds no row while
  // "japanese" does.
  if (!well_formed || name == game_file_name) return std::nullopt;
  return std::string(name);
}

/// The patches to apply: trimmed, not empty, without ","; order and repeats kept.
std::string patch_list(const std::vector<std::string>& patches) {
  std::string joined;
  for (const auto& entry : patches) {
    std::string_view patch = platform::trim(entry);
    if (patch.empty() || patch.find(',') != std::string_view::npos) continue;
    // For example [" a ", "", "b,c", "a"] joins to "a,a".
    if (!joined.empty()) joined += ',';
    joined += patch;
  }
  return joined;
}

/// A decimal number: optional sign, digits with an optional fraction, optional exponent.
std::optional<float> read_decimal(std::string_view text) {
  std::string_view rest = text;
  if (rest.starts_with('+') || rest.starts_with('-')) rest.remove_prefix(1);
  std::size_t digits = 0, at = 0;
  while (at < rest.size() && is_ascii_digit(rest[at])) ++at, ++digits;
  if (at < rest.size() && rest[at] == '.') {
    ++at;
    while (at < rest.size() && is_ascii_digit(rest[at])) ++at, ++digits;
  }
  // Digits on either side of the point count, so "5." and ".5" pass while "." and "" do not.
  if (digits == 0) return std::nullopt;
  if (at < rest.size() && (rest[at] == 'e' || rest[at] == 'E')) {
    ++at;
    if (at < rest.size() && (rest[at] == '+' || rest[at] == '-')) ++at;
    std::size_t start = at;
    while (at < rest.size() && is_ascii_digit(rest[at])) ++at;
    // An exponent marker needs at least one digit after its sign, so "1e" and "1e+" fail.
    if (at == start) return std::nullopt;
  }
  // Anything left over, such as "1.5x" or a second point, rejects the whole text.
  if (at != rest.size()) return std::nullopt;

  // parse_float takes no "+"; the grammar above has already been checked.
  // Out of the float range is out of every range the callers accept.
  return platform::parse_float(text.starts_with('+') ? text.substr(1) : text);
}

/// The resolution scale: a number above 1 and at most 4, to the nearest quarter.
std::optional<std::string> res_scale(std::string_view setting) {
  auto value = read_decimal(platform::trim(setting));
  if (!value || !(*value > 1.0f && *value <= 4.0f)) return std::nullopt;
  // For example "1.3" becomes 5.2, rounds to 5 and is written as "1.25"; "3" gives "3"; "1" or
  // "4.5" adds no row.
  return shortest(std::round(*value * 4.0f) / 4.0f);
}

/// An unsigned 32-bit number as written: an optional "+" then decimal digits only.
std::optional<std::uint32_t> read_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, is_ascii_digit)) return std::nullopt;
  std::uint32_t value = 0;
  // A number above 4294967295 makes from_chars report out of range, so it reads as no value; a "-"
  // has already failed the digit check.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

/// "WIDTHxHEIGHT" with a width of 160 to 16384 and a height of 90 to 16384.
bool valid_window_size(std::string_view size) {
  // The text is split at the first lower-case "x": "1920x1080" passes, but "1920X1080" and
  // "1920x1080x2" do not.
  std::size_t x = size.find('x');
  if (x == std::string_view::npos) return false;
  auto width = read_u32(size.substr(0, x));
  auto height = read_u32(size.substr(x + 1));
  return width && height && *width >= 160 && *width <= 16384 && *height >= 90 && *height <= 16384;
}

/// The light-bar colour to pass: "off", or 6 hexadecimal digits other than the game's own.
std::optional<std::string> pad_light(std::string_view setting) {
  // Any number of leading "#" are dropped and case is ignored, so "#1E78FF" reads as the game's
  // own colour and adds no row, while "OFF" passes as "off".
  std::string_view text = platform::trim(setting);
  while (text.starts_with('#')) text.remove_prefix(1);
  std::string light = ascii_lower(text);
  bool hex = light.size() == 6 &&
             std::ranges::all_of(light, [](char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f'); });
  if (light == "off" || (hex && light != "1e78ff")) return light;
  return std::nullopt;
}

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> accepted) {
  return std::ranges::find(accepted, value) != accepted.end();
}

/// Appends the mouse block (rows PS3_MOUSE to PS3_MOUSE_CAPTURE).
void add_mouse(core::EnvPairs& env, const core::Settings& s, bool file_has_mouse) {
  if (!s.mouse) {
    env.emplace_back("PS3_MOUSE", "0");
    return;
  }
  // When the controls file defines the mouse, every row is written even at its default. Otherwise
  // a row appears only when it differs from the default: sensitivity 1 within 0.001, no inversion,
  // dead zone 30 (capped at 120), capture on.
  const bool forced = file_has_mouse;
  if (forced) env.emplace_back("PS3_MOUSE", "1");
  if (forced || std::fabs(s.mouse_sens - 1.0f) > 0.001f) env.emplace_back("PS3_MOUSE_SENS", two_decimals(s.mouse_sens));
  if (forced || s.mouse_invert_y) env.emplace_back("PS3_MOUSE_INVERT_Y", flag(s.mouse_invert_y));
  if (forced || s.mouse_invert_x) env.emplace_back("PS3_MOUSE_INVERT_X", flag(s.mouse_invert_x));
  if (forced || s.mouse_deadzone != 30)
    env.emplace_back("PS3_MOUSE_DEADZONE", whole(std::min<std::uint32_t>(s.mouse_deadzone, 120)));
  if (forced || !s.mouse_capture) env.emplace_back("PS3_MOUSE_CAPTURE", flag(s.mouse_capture));
}

/// Appends the picture rows (PS3_DISPLAY_GAMMA to PS3_CLARITY).
void add_picture(core::EnvPairs& env, const core::Settings& s) {
  if (s.gamma_override) env.emplace_back("PS3_DISPLAY_GAMMA", two_decimals(std::clamp(s.gamma, 0.8f, 1.2f)));
  if (s.aniso > 1) env.emplace_back("PS3_ANISO", whole(std::min<std::uint32_t>(s.aniso, 16)));
  if (is_one_of(s.aa, {"fxaa", "smaa"})) env.emplace_back("PS3_AA", s.aa);
  // An effect below min_effect counts as off and adds no row; values above the range are capped
  // rather than dropped, so a sharpen of 3 is written as "1.00".
  if (s.sharpen >= min_effect) env.emplace_back("PS3_SHARPEN", two_decimals(std::min(s.sharpen, 1.0f)));
  if (std::fabs(s.vibrance) >= min_effect)
    env.emplace_back("PS3_VIBRANCE", two_decimals(std::clamp(s.vibrance, -1.0f, 1.0f)));
  // A contrast of 0 or below adds nothing, and neither does one within min_effect of the neutral
  // 1.
  if (s.contrast > 0.0f && std::fabs(s.contrast - 1.0f) >= min_effect)
    env.emplace_back("PS3_CONTRAST", two_decimals(std::clamp(s.contrast, 0.5f, 1.5f)));
  if (s.vignette >= min_effect) env.emplace_back("PS3_VIGNETTE", two_decimals(std::min(s.vignette, 1.0f)));
  if (s.grain >= min_effect) env.emplace_back("PS3_GRAIN", two_decimals(std::min(s.grain, 1.0f)));

  std::string_view lut_path = platform::trim(s.lut_path);
  std::string_view lut_preset = platform::trim(s.lut_preset);
  bool preset = is_one_of(lut_preset, {"warm", "cool", "film", "vivid"});
  if (!lut_path.empty()) env.emplace_back("PS3_LUT", std::string(lut_path));
  if (preset) env.emplace_back("PS3_LUT_PRESET", std::string(lut_preset));
  // The strength is written only when a path or a known preset is set and the strength is below
  // 0.995; from there on the row is left out.
  if ((!lut_path.empty() || preset) && s.lut_strength < 0.995f)
    env.emplace_back("PS3_LUT_STRENGTH", two_decimals(std::clamp(s.lut_strength, 0.0f, 1.0f)));

  for (auto [name, value] : {std::pair{"PS3_SHADOWS", s.shadows}, std::pair{"PS3_MIDTONES", s.midtones},
                             std::pair{"PS3_HIGHLIGHTS", s.highlights}, std::pair{"PS3_CLARITY", s.clarity}}) {
    // The four tone controls share one rule: a two-sided threshold and a clamp to -1 to 1.
    if (std::fabs(value) >= min_effect) env.emplace_back(name, two_decimals(std::clamp(value, -1.0f, 1.0f)));
  }
}

/// Appends the controller rows (PS3_PAD_ADAPTIVE to PS3_BUTTON_ICONS).
void add_controller(core::EnvPairs& env, const core::Settings& s) {
  // Each switch that defaults to on writes "0" only when it is turned off. Gyro strength (capped
  // at 400) and its always mode need a non-zero gyro, and rumble strength (capped at 200) is
  // written only with rumble on and a value other than 100.
  if (!s.adaptive_triggers) env.emplace_back("PS3_PAD_ADAPTIVE", "0");
  if (auto light = pad_light(s.pad_light)) env.emplace_back("PS3_PAD_LIGHT", *light);
  if (!s.pad_light_hit) env.emplace_back("PS3_PAD_LIGHT_HIT", "0");
  if (s.gyro != 0) env.emplace_back("PS3_PAD_GYRO", whole(std::min<std::uint32_t>(s.gyro, 400)));
  if (s.gyro != 0 && s.gyro_always) env.emplace_back("PS3_PAD_GYRO_MODE", "always");
  if (!s.rumble) env.emplace_back("PS3_RUMBLE", "0");
  if (s.rumble && s.rumble_strength != 100)
    env.emplace_back("PS3_RUMBLE_STRENGTH", whole(std::min<std::uint32_t>(s.rumble_strength, 200)));
  if (!s.heartbeat) env.emplace_back("PS3_HEARTBEAT", "0");
  if (is_one_of(s.button_icons, {"xbox", "keyboard", "playstation"}))
    env.emplace_back("PS3_BUTTON_ICONS", s.button_icons);
}

}  // namespace

std::optional<InputProbe> input_env() {
  const auto path = input_map::controls_path();
  auto file = input_map::read_controls(path);
  // An absent or unreadable controls file gives no probe, so no input map is passed and the mouse
  // rows are not forced.
  if (!file) return std::nullopt;
  return InputProbe{platform::path_text(path), file->has_mouse};
}

core::EnvPairs launch_env(const core::Settings& s, const game_install::InstallInfo& install,
                          const std::optional<InputProbe>& probe) {
  core::EnvPairs env;
  // The VFS, the game language and PS3_VERBOSE rows are written on every start, the language even
  // when its code is not in the file-name table.
  env.emplace_back("QUORVANE2_VFS", install.vfs);
  if (!install.dev_flash.empty()) env.emplace_back("PS3_DEV_FLASH", install.dev_flash);
  env.emplace_back("PS3_LANG", s.game_lang);
  const auto game_file_name = language_file_name(s.game_lang);
  if (auto voice = extra_language(s.voice_lang, game_file_name)) env.emplace_back("PS3_VOICE_LANG", *voice);
  if (auto text = extra_language(s.text_lang, game_file_name)) env.emplace_back("PS3_TEXT_LANG", *text);
  if (auto patches = patch_list(s.patches); !patches.empty()) env.emplace_back("PS3_PATCHES", patches);
  if (!s.gpu_light) env.emplace_back("LANTERNIX_ENG_GPU_LIGHT", "");
  // Both rows have empty values; the SSAO row is also added whenever the light setting is off.
  if (!s.gpu_light || !s.gpu_ssao) env.emplace_back("LANTERNIX_ENG_GPU_SSAO", "");
  if (s.skip_occlusion_volumes) env.emplace_back("LANTERNIX_ENG_SKIP_FP", "5f740845528b0e62,7875289ea6b856a6");
  add_picture(env, s);
  // Mods add two rows, their folder in the data root and the list, only when env_list answers a
  // value.
  if (auto mods = mods::env_list(s.mods)) {
    env.emplace_back("PS3_MODS_DIR", platform::path_text(core::data_root() / "mods"));
    env.emplace_back("PS3_MODS", *mods);
  }
  if (s.upscale == "metalfx") env.emplace_back("PS3_UPSCALE", "metalfx");
  if (auto scale = res_scale(s.res_scale)) env.emplace_back("PS3_RES_SCALE", *scale);
  if (std::string_view aspect = platform::trim(s.aspect); is_one_of(aspect, {"21:9", "32:9"}))
    env.emplace_back("PS3_ASPECT", std::string(aspect));
  if (probe) env.emplace_back("PS3_INPUT_MAP", probe->path);
  add_mouse(env, s, probe && probe->has_mouse);
  if (is_one_of(s.window_mode, {"fullscreen", "borderless"})) env.emplace_back("PS3_WINDOW_MODE", s.window_mode);
  // The size is passed untrimmed, exactly as stored, once it passes the check.
  if (valid_window_size(s.window_size)) env.emplace_back("PS3_WINDOW_SIZE", s.window_size);
  if (s.game_icon) env.emplace_back("PS3_WINDOW_ICON", "game");
  if (std::string_view display = platform::trim(s.display); !display.empty())
    env.emplace_back("PS3_DISPLAY", std::string(display));
  if (!s.vsync) env.emplace_back("PS3_VSYNC", "0");
  if (s.frame_gen) env.emplace_back("PS3_FRAMEGEN", "1");
  // A volume of 100 or more adds no row.
  if (s.audio_volume < 100) env.emplace_back("PS3_AUDIO_VOLUME", whole(s.audio_volume));
  if (std::string_view device = platform::trim(s.audio_device); !device.empty())
    env.emplace_back("PS3_AUDIO_DEVICE", std::string(device));
  add_controller(env, s);
  if (s.show_fps) env.emplace_back("LANTERNIX_METAL_FPS", "1");
  env.emplace_back("PS3_VERBOSE", "0");
  // The extra lines go last, so when the pairs are set in order, one of them overrides a row of
  // the same name built above.
  for (auto& pair : core::parse_env_lines(s.extra_env)) env.push_back(std::move(pair));
  return env;
}

}  // namespace game
