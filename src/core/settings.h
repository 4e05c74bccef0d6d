#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.h"

namespace core {

struct App;

/// The largest settings file read or written. The record takes a few KiB; a
/// megabyte leaves room for long lists and environment lines.
inline constexpr std::uint64_t settings_file_max_bytes = 1 << 20;

/// The user's whole configuration, one JSON object in "launcher.json". Members
/// are in file order; each comment gives the file's camelCase key.
struct Settings {
  std::string ui_lang = "pt-BR";         // uiLang
  std::string install_dir;               // installDir (default: default_install_dir())
  std::string game_lang = "pt";          // gameLang
  std::string voice_lang;                // voiceLang
  std::string text_lang;                 // textLang
  std::vector<std::string> patches;      // patches
  bool gpu_light = true;                 // gpuLight
  bool gpu_ssao = true;                  // gpuSsao
  bool skip_occlusion_volumes = false;   // skipOcclusionVolumes
  bool gamma_override = false;           // gammaOverride
  float gamma = 1.0f;                    // gamma
  std::uint32_t aniso = 0;               // aniso
  std::string aa;                        // aa
  float sharpen = 0.0f;                  // sharpen
  float vibrance = 0.0f;                 // vibrance
  float contrast = 1.0f;                 // contrast
  float vignette = 0.0f;                 // vignette
  float grain = 0.0f;                    // grain
  std::string lut_path;                  // lutPath
  float lut_strength = 1.0f;             // lutStrength
  std::string lut_preset;                // lutPreset
  float shadows = 0.0f;                  // shadows
  float midtones = 0.0f;                 // midtones
  float highlights = 0.0f;               // highlights
  float clarity = 0.0f;                  // clarity
  std::vector<std::string> mods;         // mods
  std::string upscale;                   // upscale
  std::string res_scale;                 // resScale
  std::string aspect;                    // aspect
  bool mouse = true;                     // mouse
  float mouse_sens = 1.0f;               // mouseSens
  bool mouse_invert_y = false;           // mouseInvertY
  bool mouse_invert_x = false;           // mouseInvertX
  std::uint32_t mouse_deadzone = 30;     // mouseDeadzone
  bool mouse_capture = true;             // mouseCapture
  std::string window_mode = "windowed";  // windowMode
  std::string window_size;               // windowSize
  bool game_icon = false;                // gameIcon
  std::string display;                   // display
  bool vsync = true;                     // vsync
  bool frame_gen = false;                // frameGen
  std::uint32_t audio_volume = 100;      // audioVolume
  std::string audio_device;              // audioDevice
  bool rumble = true;                    // rumble
  std::uint32_t rumble_strength = 100;   // rumbleStrength
  bool heartbeat = true;                 // heartbeat
  bool adaptive_triggers = true;         // adaptiveTriggers
  std::string pad_light;                 // padLight
  bool pad_light_hit = true;             // padLightHit
  std::uint32_t gyro = 0;                // gyro
  bool gyro_always = false;              // gyroAlways
  std::string button_icons = "auto";     // buttonIcons
  bool show_fps = false;                 // showFps
  std::string extra_env;                 // extraEnv
  std::vector<std::string> game_paths;   // gamePaths
  std::uint32_t save_backups_keep = 10;  // saveBackupsKeep
  bool auto_update_check = true;         // autoUpdateCheck

  /// The record made from nothing (installDir filled in from the data folder).
  static Settings defaults();

  bool operator==(const Settings&) const = default;
};

/// The record as a JSON object, keys in file order.
platform::Json to_json(const Settings& settings);

/// The members that name files or folders, each with its file key: installDir,
/// lutPath, every entry of gamePaths and every assignment line of extraEnv
/// (its values name folders too, such as PS3_SHADER_CACHE and PS3_GAMEDATA_ROOT).
std::vector<std::pair<std::string_view, std::string_view>> path_members(const Settings& settings);

/// Reads a JSON object by the file's rules: missing keys take their defaults,
/// unknown keys are skipped, a wrong type is an error naming the key.
std::expected<Settings, std::string> settings_from_json(const platform::Json& object);

/// The exact bytes of "launcher.json" (two-space indent, no final newline).
std::string settings_file_text(const Settings& settings);

/// Reads "launcher.json" fresh; any failure gives the complete defaults.
Settings load_settings_file();

/// Writes the whole record; failure is the system's error text alone ("File too
/// large" for a record past the bound, leaving the old file).
std::expected<void, std::string> write_settings(const Settings& settings);

/// Page command bodies.
Settings get_settings();
std::expected<void, std::string> save_settings(App& app, const Settings& settings);

}  // namespace core
