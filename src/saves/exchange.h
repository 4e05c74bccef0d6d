#pragma once

// Copying one slot between the port and an emulator user, converting its
// PARAM.SFO between the two forms and keeping its list of protected files.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "saves/report.h"
#include "saves/slots.h"
#include "sfo/sfo.h"

namespace saves {

/// The regular files of a slot folder, "/" between folder names, sorted by bytes.
std::vector<std::string> copied_files(const std::filesystem::path& folder);

/// The text as an unsigned 32-bit decimal number: an optional "+", digits only,
/// no overflow; 0 for anything else.
std::uint32_t attribute_value(std::string_view text);

/// The emulator PARAM.SFO entries made from scratch for a port slot: its values,
/// the slot name and each copied file with whether it is protected.
std::vector<sfo::PsfEntry> rpcs3_sfo_new(const sfo::SfoMap& port, std::string_view slot,
                                         const std::vector<std::pair<std::string, bool>>& files);

/// Fills `incoming` with the port slot in the emulator's form, keeping what the
/// emulator's old PARAM.SFO and PARAM.PFD of the slot held.
std::expected<void, std::string> install_rpcs3_slot(const std::filesystem::path& port_slot, std::string_view slot,
                                                    const std::optional<std::string>& old_sfo,
                                                    const std::optional<std::string>& old_pfd,
                                                    const std::filesystem::path& incoming);

/// Fills `incoming` with a port slot made from a slot in the emulator's form:
/// a text PARAM.SFO and the protected-file list as a text PARAM.PFD. `previous`
/// is the list of the port slot being replaced, if any.
std::expected<void, std::string> install_port_slot(const std::filesystem::path& source,
                                                   const std::filesystem::path& incoming,
                                                   const std::optional<std::vector<std::string>>& previous);

/// Copies a port slot to the emulator user, after a "before-export" backup.
std::expected<Report, std::string> export_to_rpcs3(const Locations& locations, std::string_view slot,
                                                   std::string_view user, std::uint64_t now);

/// Copies an emulator user's slot to the port, after a "before-import" backup.
std::expected<Report, std::string> import_from_rpcs3(const Locations& locations, std::string_view user,
                                                     std::string_view slot, std::uint64_t now);

}  // namespace saves
