#pragma once

// The game's trophies: the TROPHY.TRP container of the built install's game
// files, its description file for the chosen language (read by plain text
// search), and the unlock times from the port's game-data folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.h"

namespace trophies {

/// One trophy as the page gets it.
struct Trophy {
  std::uint32_t id = 0;
  std::string grade;
  std::string name;
  std::string detail;
  bool hidden = false;
  std::uint64_t unlocked_at = 0;  // 0: locked
  std::string icon;               // "data:image/png;base64,..." or empty

  bool operator==(const Trophy&) const = default;
};

/// The command's answer.
struct TrophyList {
  std::string comm_id;
  std::string title;
  std::vector<Trophy> trophies;
};

/// {"id","grade","name","detail","hidden","unlockedAt","icon"}
platform::Json to_json(const Trophy& trophy);
/// {"commId","title","trophies"}
platform::Json to_json(const TrophyList& list);

/// One member of the container's table.
struct TrpEntry {
  std::string name;  // Latin-1 bytes as text
  std::uint64_t offset = 0;
  std::uint64_t size = 0;

  bool operator==(const TrpEntry&) const = default;
};

/// The container's table; empty for a file too short or with a bad header.
std::vector<TrpEntry> trp_entries(std::string_view bytes);

/// The bytes of the first member named `name`, ignoring ASCII letter case.
std::optional<std::string_view> entry(std::string_view bytes, const std::vector<TrpEntry>& table,
                                      std::string_view name);

/// The text between the first "<TAG>" and the first "</TAG>" after it.
std::optional<std::string_view> tag(std::string_view text, std::string_view name);

/// The text between the first `NAME="` and the next double quote.
std::optional<std::string_view> attr(std::string_view text, std::string_view name);

/// &quot; &apos; &lt; &gt; and last &amp;, each replaced once in that order.
std::string unescape(std::string_view text);

/// (trophy id, unlock time) pairs of the unlock file, in the file's order.
std::vector<std::pair<std::uint32_t, std::uint64_t>> parse_unlocked(std::string_view text);

/// The description file for a game language: "TROP_07.SFM" for "pt", else "TROP.SFM".
std::string description_name(std::string_view language);

/// The communication id of the folder holding TROPHY.TRP: its name up to the last "_00".
std::string comm_id(std::string_view folder);

/// The title and trophies of a description file's text (locked, without icons).
TrophyList parse_description(std::string_view text);

/// The TROPHY.TRP to read below the game files, and the name of its folder.
std::optional<std::pair<std::filesystem::path, std::string>> find_trp(const std::filesystem::path& vfs);

/// The whole list: trophies in the language, their unlock times, icons when asked.
std::expected<TrophyList, std::string> list(const std::filesystem::path& vfs, const std::filesystem::path& gamedata,
                                            std::string_view language, bool with_icons);

}  // namespace trophies
