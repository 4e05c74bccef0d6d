#pragma once

#include <optional>
#include <string>

#include "platform/json.h"

namespace prepare {

/// The copy found in the emulator's own game folder; all null when there is none.
struct DetectedCopy {
  std::optional<std::string> game_dir;
  std::optional<std::string> title;
  std::optional<std::string> app_ver;

  bool operator==(const DetectedCopy&) const = default;
};

/// {"gameDir","title","appVer"}, each a text or null.
platform::Json to_json(const DetectedCopy& copy);

/// Page command: looks for dev_hdd0/game/QZRV41729 in the emulator's data folder.
DetectedCopy detect_rpcs3();

}  // namespace prepare
