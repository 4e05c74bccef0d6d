// "launcher.json".

#include "core/settings.h"
#include "fuzz_target.h"
#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Only input the strict JSON parser accepts reaches the settings reader.
  const auto json = platform::parse_strict(fuzz::bytes(data, size));
  if (!json) return 0;
  const auto settings = core::settings_from_json(*json);
  if (!settings) {
    fuzz::require(!settings.error().empty(), "a refused record has a message");
    return 0;
  }
  // Accepted settings, written as file text, must parse as JSON again and read back equal to the
  // settings that were written.
  const auto again = platform::parse_strict(core::settings_file_text(*settings));
  fuzz::require(again.has_value(), "the written file is JSON");
  const auto reread = core::settings_from_json(*again);
  fuzz::require(reread.has_value() && *reread == *settings, "the written file reads back equal");
  return 0;
}

// Seeds: the default file, one with an extra environment line and a game path holding a space, and
// a record with a negative keep count and an unknown key.
std::vector<std::string> fuzz_seeds() {
  auto settings = core::Settings::defaults();
  settings.extra_env = "PS3_SHADER_CACHE=/tmp/cache\n";
  settings.game_paths = {"/Volumes/Game", "/Users/me/quORVANE 2"};
  return {core::settings_file_text(core::Settings::defaults()), core::settings_file_text(settings),
          R"({"saveBackupsKeep": -1, "unknown": [1, 2]})"};
}
