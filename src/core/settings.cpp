/*
 * Turns the settings record into JSON and into the exact text of "launcher.json", and reads it
 * back. One visitor walks each member with its file key in file order; the JSON object, the file
 * text and the reader are all built on that walk, so a member left out of it is neither saved nor
 * loaded. Floats are written as the shortest decimal that reads back as the same float. Loading
 * falls back to the complete defaults on any failure, and saving writes the whole record before
 * syncing the app icon.
 */
#include "core/settings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/app.h"
#include "core/paths.h"
#include "core/text.h"
#include "platform/decimal.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"

namespace core {

namespace {

/// Calls `visit(key, member)` for every member in file order.
template <class S, class Visit>
void visit_fields(S& s, Visit&& visit) {
  // The order of these calls is the key order of the file and of to_json; a new member needs a
  // call here with its camelCase key, plus a file_value and a decode overload for its type.
  visit("uiLang", s.ui_lang);
  visit("installDir", s.install_dir);
  visit("gameLang", s.game_lang);
  visit("voiceLang", s.voice_lang);
  visit("textLang", s.text_lang);
  visit("patches", s.patches);
  visit("gpuLight", s.gpu_light);
  visit("gpuSsao", s.gpu_ssao);
  visit("skipOcclusionVolumes", s.skip_occlusion_volumes);
  visit("gammaOverride", s.gamma_override);
  visit("gamma", s.gamma);
  visit("aniso", s.aniso);
  visit("aa", s.aa);
  visit("sharpen", s.sharpen);
  visit("vibrance", s.vibrance);
  visit("contrast", s.contrast);
  visit("vignette", s.vignette);
  visit("grain", s.grain);
  visit("lutPath", s.lut_path);
  visit("lutStrength", s.lut_strength);
  visit("lutPreset", s.lut_preset);
  visit("shadows", s.shadows);
  visit("midtones", s.midtones);
  visit("highlights", s.highlights);
  visit("clarity", s.clarity);
  visit("mods", s.mods);
  visit("upscale", s.upscale);
  visit("resScale", s.res_scale);
  visit("aspect", s.aspect);
  visit("mouse", s.mouse);
  visit("mouseSens", s.mouse_sens);
  visit("mouseInvertY", s.mouse_invert_y);
  visit("mouseInvertX", s.mouse_invert_x);
  visit("mouseDeadzone", s.mouse_deadzone);
  visit("mouseCapture", s.mouse_capture);
  visit("windowMode", s.window_mode);
  visit("windowSize", s.window_size);
  visit("gameIcon", s.game_icon);
  visit("display", s.display);
  visit("vsync", s.vsync);
  visit("frameGen", s.frame_gen);
  visit("audioVolume", s.audio_volume);
  visit("audioDevice", s.audio_device);
  visit("rumble", s.rumble);
  visit("rumbleStrength", s.rumble_strength);
  visit("heartbeat", s.heartbeat);
  visit("adaptiveTriggers", s.adaptive_triggers);
  visit("padLight", s.pad_light);
  visit("padLightHit", s.pad_light_hit);
  visit("gyro", s.gyro);
  visit("gyroAlways", s.gyro_always);
  visit("buttonIcons", s.button_icons);
  visit("showFps", s.show_fps);
  visit("extraEnv", s.extra_env);
  visit("gamePaths", s.game_paths);
  visit("saveBackupsKeep", s.save_backups_keep);
  visit("autoUpdateCheck", s.auto_update_check);
}

/// The shortest decimal digits that read back as the float, and the power of ten
/// of the first one: 1.5e-7f gives "15" and -7. fmt writes them with or without
/// an exponent ("1.5e-07", "0.001234", "12340000000") by the magnitude, with
/// limits that differ between its versions.
std::pair<std::string, int> shortest_digits(float magnitude) {
  // fmt's default float format is already the shortest text that reads back as the same value, so
  // only its layout has to be undone here.
  const std::string text = fmt::format("{}", magnitude);
  const std::size_t e = text.find('e');
  int exponent = 0;
  if (e != std::string::npos) {
    std::string_view exp_text = std::string_view(text).substr(e + 1);
    if (exp_text.starts_with('+')) exp_text.remove_prefix(1);
    // from_chars does not accept a leading '+', hence the strip above; "1e+30" gives 30.
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  }
  const std::string_view mantissa = std::string_view(text).substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  std::string all;
  for (char c : mantissa) {
    if (c != '.') all += c;
  }
  const std::size_t first = all.find_first_not_of('0');
  const std::size_t last = all.find_last_not_of('0');
  // Zeros on either side are dropped and the exponent becomes that of the first kept digit:
  // "0.001234" gives all "0001234", first 3, and 0 + 1 - 3 - 1 = -3 with digits "1234"; "1.5e-07"
  // gives "15" and -7 + 1 - 0 - 1 = -7.
  return {all.substr(first, last - first + 1), exponent + static_cast<int>(point) - static_cast<int>(first) - 1};
}

/// The shortest decimal text that reads back as the same float, laid out as the
/// settings file has it: "1.0", "0.25", "12340000000.0", "0.001234", "1e30", "1.5e-7".
std::string float_text(float value) {
  // Zero is answered here because shortest_digits needs a nonzero digit to find; the sign of -0.0f
  // is kept.
  if (value == 0.0f) return std::signbit(value) ? "-0.0" : "0.0";
  const std::string sign = std::signbit(value) ? "-" : "";
  const auto [digits, exponent] = shortest_digits(std::fabs(value));

  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // 10^(kk-1) <= |value| < 10^kk
  const int k = kk - length;    // the value is digits * 10^k
  // Whole numbers up to 13 digits: 1.0f is "1" with kk 1 and k 0, giving "1.0"; 12340000000 is
  // "1234" with kk 11 and k 7, giving seven zeros and then ".0".
  if (k >= 0 && kk <= 13) return sign + digits + std::string(k, '0') + ".0";
  if (kk > 0 && kk <= 13) return sign + digits.substr(0, kk) + "." + digits.substr(kk);
  // Values from 1e-6 up to below 1 keep a leading "0.": 0.001234 has kk -2, giving "0.00" then
  // "1234"; 0.25 has kk 0 and gives "0.25".
  if (kk > -6 && kk <= 0) return sign + "0." + std::string(-kk, '0') + digits;
  // Everything else takes an exponent with no padding: 1.5e-7 has kk -6 and gives "1.5e-7"; 1e30
  // has a single digit and gives "1e30".
  std::string mantissa = length == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
  return fmt::format("{}{}e{}", sign, mantissa, kk - 1);
}

/// A float as the JSON number whose shortest text is the float's own.
platform::Json float_json(float value) { return platform::parse_double(float_text(value)).value_or(0.0); }

// Compact output with non-ASCII kept as is; the replace handler substitutes bytes that are not
// UTF-8 instead of failing the dump.
std::string json_text(const std::string& text) {
  return platform::Json(text).dump(-1, ' ', false, platform::Json::error_handler_t::replace);
}

// One member's value as it appears in the file.
std::string file_value(const std::string& text) { return json_text(text); }
std::string file_value(bool flag) { return flag ? "true" : "false"; }
std::string file_value(float number) { return float_text(number); }
std::string file_value(std::uint32_t number) { return std::to_string(number); }
// Each entry gets its own line indented four spaces and the closing bracket two, matching the
// members' indent; an empty list stays "[]".
std::string file_value(const std::vector<std::string>& list) {
  if (list.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < list.size(); ++i) {
    out += "    " + json_text(list[i]);
    out += i + 1 < list.size() ? ",\n" : "\n";
  }
  return out + "  ]";
}

// One member's value read from JSON by the file's type rules.
auto decode(const platform::Json& value, const std::string&) { return platform::as_text(value); }
auto decode(const platform::Json& value, bool) { return platform::as_bool(value); }
auto decode(const platform::Json& value, float) { return platform::as_f32(value); }
auto decode(const platform::Json& value, std::uint32_t) { return platform::as_u32(value); }
auto decode(const platform::Json& value, const std::vector<std::string>&) { return platform::as_text_list(value); }

std::filesystem::path settings_path() { return data_root() / "launcher.json"; }

}  // namespace

// installDir is the one default that is not a field initialiser, since it comes from the data
// folder.
Settings Settings::defaults() {
  Settings settings;
  settings.install_dir = platform::path_text(default_install_dir());
  return settings;
}

platform::Json to_json(const Settings& settings) {
  platform::Json object = platform::Json::object();
  visit_fields(settings, [&](std::string_view key, const auto& member) {
    using Member = std::decay_t<decltype(member)>;
    if constexpr (std::is_same_v<Member, float>) {
      // A float widened to double would print its binary tail, 0.1f as 0.10000000149011612; going
      // through float_text makes the number show as 0.1.
      object[std::string(key)] = float_json(member);
    } else {
      object[std::string(key)] = member;
    }
  });
  return object;
}

// The views point into `settings` and its strings, so they are valid only while that record lives
// unchanged.
std::vector<std::pair<std::string_view, std::string_view>> path_members(const Settings& settings) {
  std::vector<std::pair<std::string_view, std::string_view>> paths{{"installDir", settings.install_dir},
                                                                   {"lutPath", settings.lut_path}};
  for (const std::string& game : settings.game_paths) paths.emplace_back("gamePaths", game);
  // extraEnv entries are whole trimmed "KEY=VALUE" lines, not just the values.
  for (std::string_view line : env_assignments(settings.extra_env)) paths.emplace_back("extraEnv", line);
  return paths;
}

std::expected<Settings, std::string> settings_from_json(const platform::Json& object) {
  if (!object.is_object()) return std::unexpected(platform::repeat_of(object).value_or("expected an object"));
  // Starting from the defaults is what lets an absent key keep its default.
  Settings settings = Settings::defaults();
  std::string error;
  visit_fields(settings, [&](std::string_view key, auto& member) {
    // Once a member fails the rest are skipped, so the error names the earliest bad key in file
    // order.
    if (!error.empty()) return;
    auto read_as_member = [&](const platform::Json& value) { return decode(value, member); };
    if (auto read = platform::read_member(object, key, member, read_as_member); !read) error = read.error();
  });
  if (!error.empty()) return std::unexpected(error);
  return settings;
}

std::string settings_file_text(const Settings& settings) {
  std::string text = "{";
  bool first = true;
  visit_fields(settings, [&](std::string_view key, const auto& member) {
    // The comma goes before the newline of each member after the first, so the last member has
    // none and the text closes with "\n}" and no final newline.
    text += first ? "\n" : ",\n";
    first = false;
    text += fmt::format("  \"{}\": {}", key, file_value(member));
  });
  return text + "\n}";
}

Settings load_settings_file() {
  auto bytes = platform::read_regular_file(settings_path(), settings_file_max_bytes);
  // A file that cannot be read within the bound, or is not UTF-8, gives the defaults.
  if (!bytes || !platform::is_utf8(*bytes)) return Settings::defaults();
  auto json = platform::parse_strict(*bytes);
  if (!json) return Settings::defaults();
  auto settings = settings_from_json(*json);
  // One bad member discards the whole file rather than keeping the members read before it.
  return settings ? std::move(*settings) : Settings::defaults();
}

std::expected<void, std::string> write_settings(const Settings& settings) {
  std::filesystem::path path = settings_path();
  const std::string text = settings_file_text(settings);
  // A file past the bound would read back as the defaults: keep the old one.
  if (text.size() > settings_file_max_bytes) return std::unexpected(platform::system_text(EFBIG));
  if (auto made = platform::create_dirs(path.parent_path()); !made) return std::unexpected(made.error().reason());
  if (auto written = platform::write_file_atomic(path, text); !written)
    return std::unexpected(written.error().reason());
  return {};
}

Settings get_settings() { return load_settings_file(); }

std::expected<void, std::string> save_settings(App& app, const Settings& settings) {
  if (auto written = write_settings(settings); !written) return written;
  // Reached only after the write succeeded; a failed write returns its error without syncing the
  // icon.
  sync_app_icon(app);
  return {};
}

}  // namespace core
