#pragma once

// The saves screen's one reply: both stores, the backups, the folders, and
// whether the game or the emulator runs.

#include "core/app_state.h"
#include "platform/json.h"

namespace saves {

/// {"port","rpcs3","rpcs3Users","backups","portDir","rpcs3Dir","backupsDir","gameRunning","rpcs3Running"}; never fails.
platform::Json saves_overview(core::AppState& state);

}  // namespace saves
