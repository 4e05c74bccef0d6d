#pragma once

// Putting a backup's slots (and the port's trophy state) back in place.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "saves/report.h"
#include "saves/slots.h"

namespace saves {

/// Restores one slot of the backup, or (nullopt) every slot in stored order and,
/// for a whole port backup that holds it, the trophy state. A "before-restore"
/// safety backup of what is replaced is made first.
std::expected<Report, std::string> restore_backup(const Locations& locations, std::string_view id,
                                                  const std::optional<std::string>& slot, std::uint64_t now);

}  // namespace saves
