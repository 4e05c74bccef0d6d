#pragma once

// Save archives: the port's slots packed into one ZIP file that starts with
// "quorvane2-saves.json", and any ZIP file's slots installed into the port's
// save folder after a safety backup, each through the folder swap.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "saves/report.h"
#include "saves/slots.h"
#include "zipfile/zipfile.h"

namespace saves {

/// The description file's name, the archive's first member.
inline constexpr std::string_view manifest_name = "quorvane2-saves.json";

/// Each slot an archive holds, by name: its files' paths below the slot folder
/// with their members, in archive order. Members outside a slot folder (the
/// description file among them), unsafe paths, macOS's extras and slots without
/// a top-level "PARAM.SFO" are passed over.
using ArchiveSlots = std::map<std::string, std::vector<std::pair<std::vector<std::string>, const zipfile::Entry*>>>;
ArchiveSlots archive_slots(const std::vector<zipfile::Entry>& members);

/// The description file's text: format, game, created and slots, two-space indent.
std::string manifest_text(const std::vector<std::string>& slots, std::uint64_t created);

/// The path the export writes for the dialog's text: trimmed, ".zip" added
/// unless the extension is "zip" in any case; nullopt when nothing is left.
std::optional<std::filesystem::path> export_path(std::string_view dest);

/// Writes the slots (nullopt: every slot of the port's save folder) to `dest`;
/// answers how many slots were exported.
std::expected<std::size_t, std::string> export_zip(const Locations& locations,
                                                   const std::optional<std::vector<std::string>>& slots,
                                                   const std::filesystem::path& dest, std::uint64_t created);

/// Installs the archive's slots into the port's save folder.
std::expected<Report, std::string> import_zip(const Locations& locations, const std::filesystem::path& path,
                                              std::uint64_t now);

}  // namespace saves
