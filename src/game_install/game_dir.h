#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sfo/sfo.h"

namespace game_install {

/// The title identifier of the one release the port builds from.
inline constexpr std::string_view store_title_id = "QZRV41729";

/// The game folder (the one holding PARAM.SFO) under a folder the user picked:
/// the folder itself, its QZRV41729, game/QZRV41729 or dev_hdd0/game/QZRV41729.
std::optional<std::filesystem::path> resolve_game_dir(const std::filesystem::path& picked);

/// The value of `key` in a read PARAM.SFO, trimmed; nullopt when the file or
/// the key is missing.
std::optional<std::string> sfo_text(const std::optional<sfo::SfoMap>& values, const std::string& key);

}  // namespace game_install
