#pragma once

// Save backups: folders in the data folder's "save-backups", each holding copies
// of slot folders, maybe the port's trophy folder, and "backup.json".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.h"
#include "saves/slots.h"

namespace core {
struct Settings;
}

namespace saves {

/// The longest label a backup takes or lists, in bytes: a label is a slot's
/// SUB_TITLE or TITLE, cut as the slot shows it.
inline constexpr std::size_t label_max_bytes = subtitle_max_bytes;
static_assert(title_max_bytes == subtitle_max_bytes);

/// What the labels of a list of backups take together at most, as JSON text:
/// the labels of a few thousand slots. The newest backups keep theirs; one past
/// the bound keeps none, and the page names its slots instead.
inline constexpr std::uint64_t labels_max_text = 1024 * 1024;

/// One backup, also the content of its "backup.json" (keys in member order).
struct BackupMeta {
  std::string id;
  std::uint64_t created = 0;
  std::string reason;
  Side source = Side::port;
  std::string user;
  std::vector<std::string> slots;
  bool trophies = false;
  std::uint64_t size = 0;
  std::map<std::string, std::string> labels;

  bool operator==(const BackupMeta&) const = default;
};

/// {"id","created","reason","source","user","slots","trophies","size","labels"}
platform::Json to_json(const BackupMeta& meta);

/// "backup.json" as written: two-space indent, no final line feed.
std::string backup_json_text(const BackupMeta& meta);

/// Reads a "backup.json": every key optional, unknown keys ignored; a repeated
/// key, a wrong type or broken JSON is an error (the JSON reader's text).
std::expected<BackupMeta, std::string> parse_backup_json(std::string_view text);

/// "YYYYMMDD-HHMMSS-SIDE-REASON" in UTC.
std::string backup_id(std::uint64_t now, Side side, std::string_view reason);

/// Whether the text can be a backup id: 1 to 128 ASCII letters, digits, "-", "_".
bool valid_backup_id(std::string_view id);

/// Makes a backup of the slots (nullopt: every slot of that side and user), with
/// the port's trophy folder when asked for and it holds a file. nullopt when there
/// is nothing to copy. Built under ".ID.partial" and renamed into place.
std::expected<std::optional<BackupMeta>, std::string> create_backup(
    const Locations& locations, Side side, std::string_view user, const std::optional<std::vector<std::string>>& slots,
    bool trophies, std::string_view reason, std::uint64_t now);

/// Every readable backup, newest first (created, then id, descending), its
/// labels cut to `label_max_bytes` and within `labels_max_text` for the list.
std::vector<BackupMeta> list_backups(const Locations& locations);

/// The folder and record of one backup, or "\"ID\": not a backup" / "PATH: error".
std::expected<std::pair<std::filesystem::path, BackupMeta>, std::string> backup_dir(
    const std::filesystem::path& backups, std::string_view id);

/// Removes a folder so that no interruption leaves it half-deleted under its own
/// name: it is renamed to the hidden ".NAME.deleting" beside it, then removed.
std::expected<void, std::string> remove_out_of_sight(const std::filesystem::path& folder);

/// Removes one backup folder with everything in it.
std::expected<void, std::string> delete_backup(const Locations& locations, std::string_view id);

/// Makes a "before-delete" backup of the slot, then removes the slot folder.
std::expected<BackupMeta, std::string> delete_slot(const Locations& locations, Side side, std::string_view user,
                                                   std::string_view slot, std::uint64_t now);

/// Ordered (key, hash) pairs of every regular file under a tree.
using Digest = std::vector<std::pair<std::string, std::uint64_t>>;

/// Appends ("LABEL/RELATIVE", FNV-1a of the content) for each regular file of the
/// folder, sorted by relative name; an unreadable file hashes to 0. Never fails.
void digest(const std::filesystem::path& folder, std::string_view label, Digest& list);

/// Deletes the backups of this reason beyond the newest `keep`; the first
/// deletion error stops it.
std::expected<void, std::string> prune_backups(const Locations& locations, std::string_view reason, std::uint32_t keep);

/// Backs up the port's saves and trophies with reason "before-play" when they
/// differ from the newest such backup, then prunes to `keep`. keep 0: nothing.
std::expected<std::optional<BackupMeta>, std::string> backup_before_play(const Locations& locations, std::uint32_t keep,
                                                                         std::uint64_t now);

/// What a game start learns of its backup: at most one member is set, both
/// are empty when nothing had to be done.
struct BackupOutcome {
  std::optional<std::string> id;     // the new backup's id
  std::optional<std::string> error;  // why no backup was made

  bool operator==(const BackupOutcome&) const = default;
};

/// The game starts' entry point: `backup_before_play` with the settings' save
/// locations, `saveBackupsKeep` and the clock. Never fails as such.
BackupOutcome backup_saves(const core::Settings& settings);

}  // namespace saves
