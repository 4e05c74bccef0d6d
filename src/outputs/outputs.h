#pragma once

// The names of the connected displays and of the audio output devices, as the
// system reports them, for the game's launch options.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace outputs {

struct Outputs {
  std::vector<std::string> screens;        // in the system's screen order
  std::vector<std::string> audio_outputs;  // in report order, without repeats
};

/// {"screens","audioOutputs"}
platform::Json to_json(const Outputs& outputs);

/// The script osascript runs: it prints the screens' names as one JSON array.
inline constexpr std::string_view screens_script =
    "ObjC.import('AppKit'); JSON.stringify($.NSScreen.screens.js.map(s => s.localizedName.js))";

/// The names in osascript's output (a JSON array of strings, white space
/// around it allowed); empty for no output or any other shape.
std::vector<std::string> screens_from(const std::optional<std::string>& output);

/// The "_name" of every item with a "coreaudio_device_output" member in
/// system_profiler's SPAudioDataType report, first appearance only; empty for
/// no output or output that is not JSON.
std::vector<std::string> audio_outputs_from(const std::optional<std::string>& output);

/// Runs osascript, then system_profiler (paths from the program table), and
/// reads both; never fails. Blocking: for the run time's pool.
Outputs list_outputs_host();

}  // namespace outputs
