#pragma once

// What an operation that replaced slots answers the page.

#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "saves/backup.h"

namespace saves {

struct Report {
  std::optional<BackupMeta> backup;  // the safety backup; nullopt when there was nothing to back up
  std::vector<std::string> slots;    // the replaced slot folders, in the order they were processed
};

/// {"backup","slots"}; the backup in `BackupMeta`'s form, or null.
platform::Json to_json(const Report& report);

}  // namespace saves
