#pragma once

// The bodies of the four Steam commands, run on the blocking pool.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "steam/target.h"

namespace steam {

/// The code the page translates: Steam must be closed first.
inline constexpr std::string_view steam_running = "steam-running";

/// The bundle the Steam shortcut starts: "steam/Play quORVANE 2.app" in the data folder.
std::filesystem::path play_bundle();

/// The target of the play bundle's executable, "Contents/MacOS/play". Looks at nothing on disk.
Target steam_target();

struct SteamStatus {
  bool available = false;  // the launcher runs from its application bundle
  bool installed = false;  // at least one Steam account was found
  bool running = false;    // the Steam client runs
  std::size_t users = 0;
  std::size_t added = 0;  // accounts holding the launcher's shortcut
};
platform::Json to_json(const SteamStatus& status);

struct SteamAdded {
  std::size_t users = 0;  // accounts written
  bool art = false;       // artwork was drawn and written
};
platform::Json to_json(const SteamAdded& added);

/// Where the game stands in Steam; `available` as given. Never fails.
SteamStatus steam_status(bool available);

/// Writes the play bundle (with the launcher bundle's icon) and adds the game,
/// with artwork, to every account. One add or remove at a time in the process.
std::expected<SteamAdded, std::string> steam_add(std::string_view bundle_id, const std::filesystem::path& launcher);

/// Takes the game out of every account and deletes the play bundle when it is
/// the launcher's; answers how many accounts lost an entry.
std::expected<std::size_t, std::string> steam_remove(std::string_view bundle_id);

}  // namespace steam
