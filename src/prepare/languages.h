#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/json.h"

namespace prepare {

/// The languages a built game carries, each list in ascending byte order.
struct GameLanguages {
  std::vector<std::string> voice;  // a text archive and a voice archive
  std::vector<std::string> text;   // a text archive

  bool operator==(const GameLanguages&) const = default;
};

/// {"voice","text"}
platform::Json to_json(const GameLanguages& languages);

/// The languages of one archive folder ("{code}_text.psarc", "{code}.psarc");
/// an unreadable folder gives two empty lists.
GameLanguages scan_languages(const std::filesystem::path& dir);

/// Page command: the languages of the built install in the settings' installDir.
GameLanguages game_languages();

}  // namespace prepare
