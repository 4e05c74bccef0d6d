#pragma once

// An account's "shortcuts.vdf" and grid artwork: the launcher's entry added,
// updated and removed, every other entry's bytes kept. Each call reads the
// file afresh and rewrites it only when its bytes change.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/error.h"
#include "steam/accounts.h"
#include "steam/target.h"

namespace steam {

/// Four PNG files: portrait capsule, landscape capsule, hero, icon.
using Artwork = std::array<std::string, 4>;

/// The largest "shortcuts.vdf" read.
inline constexpr std::uint64_t max_shortcuts_bytes = 16u * 1024 * 1024;

/// The bytes of `config`/shortcuts.vdf; none for a missing file.
std::expected<std::string, platform::Error> read(const std::filesystem::path& config);

/// Copies "shortcuts.vdf" to "shortcuts.vdf.quorvane2-backup", then writes the
/// bytes to "shortcuts.vdf.quorvane2-tmp" and renames it over "shortcuts.vdf".
std::expected<void, platform::Error> replace(const std::filesystem::path& config, std::string_view bytes);

/// Adds the launcher's entry or brings it up to date (dropping duplicates),
/// and writes the artwork into the account's grid folder.
std::expected<void, platform::Error> add(const User& user, const Target& target, const std::optional<Artwork>& art);

/// Drops every entry of the launcher and deletes its artwork; answers whether
/// the file lost an entry.
std::expected<bool, platform::Error> remove(const User& user, const Target& target);

/// Whether the account's shortcuts hold the launcher's entry; no on any failure.
bool user_has(const User& user, const Target& target);

}  // namespace steam
