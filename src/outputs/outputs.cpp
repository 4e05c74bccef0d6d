/*
 * Runs osascript for the screen names and system_profiler for the audio report, reading at most
 * listing_max_bytes of each, and turns both outputs into name lists. Output that is missing or has
 * an unexpected shape gives an empty list, never an error.
 */
#include "outputs/outputs.h"

#include <algorithm>

#include "core/programs.h"
#include "platform/programs.h"
#include "platform/utf8.h"

namespace outputs {
namespace {

using platform::Json;

// The screens script's list and system_profiler's report on the audio devices:
// a few KiB each, even with many devices.
constexpr std::size_t listing_max_bytes = 4 * 1024 * 1024;

/// The member when the value is an object holding it, else null.
const Json& member(const Json& value, std::string_view key) {
  // A static null, so the returned reference stays valid after the call.
  static const Json absent;
  if (!value.is_object()) return absent;
  const auto it = value.find(key);
  return it == value.end() ? absent : *it;
}

}  // namespace

Json to_json(const Outputs& outputs) {
  Json json = Json::object();
  json["screens"] = outputs.screens;
  json["audioOutputs"] = outputs.audio_outputs;
  return json;
}

std::vector<std::string> screens_from(const std::optional<std::string>& output) {
  if (!output) return {};
  // Trimming accepts blanks around the array, such as the newline at the end of osascript's
  // output.
  auto parsed = platform::parse_strict(platform::trim(*output));
  if (!parsed) return {};
  // Anything other than a list of strings gives an empty list.
  return platform::as_text_list(*parsed).value_or(std::vector<std::string>{});
}

std::vector<std::string> audio_outputs_from(const std::optional<std::string>& output) {
  if (!output) return {};
  auto report = platform::parse_strict(*output);
  if (!report) return {};
  std::vector<std::string> names;
  const Json& groups = member(*report, "SPAudioDataType");
  // The report nests SPAudioDataType, then groups, then "_items"; an item counts as an output when
  // it has a "coreaudio_device_output" member.
  if (!groups.is_array()) return names;
  for (const Json& group : groups) {
    const Json& items = member(group, "_items");
    if (!items.is_array()) continue;
    for (const Json& item : items) {
      if (!item.is_object() || !item.contains("coreaudio_device_output")) continue;
      const Json& name = member(item, "_name");
      // A linear search keeps first-appearance order, so a name listed in two groups appears only
      // once.
      if (name.is_string() && std::ranges::find(names, name.get<std::string>()) == names.end()) {
        names.push_back(name.get<std::string>());
      }
    }
  }
  return names;
}

Outputs list_outputs_host() {
  const auto& programs = platform::programs();
  auto screens = core::command_stdout(
      platform::Command(programs.osascript.string(), {"-l", "JavaScript", "-e", std::string(screens_script)}),
      listing_max_bytes);
  auto audio = core::command_stdout(platform::Command(programs.system_profiler.string(), {"SPAudioDataType", "-json"}),
                                    listing_max_bytes);
  // A program that fails to run gives no output, which becomes an empty list.
  return {screens_from(screens), audio_outputs_from(audio)};
}

}  // namespace outputs
