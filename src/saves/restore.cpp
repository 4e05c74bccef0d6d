/*
 * Restores slots of a stored backup into the live save-data folder of the side the backup came
 * from. `restore_backup` looks up the backup folder and its metadata, then picks either the one
 * named slot or every stored slot. For a whole port backup it also takes the trophy state. It then
 * puts back anything an interrupted earlier restore left moved aside and makes a "before-restore"
 * safety backup of exactly those targets. Only after that does it replace each target with a copy
 * from the backup, and the first failure returns its message without undoing slots already
 * swapped.
 */
#include "saves/restore.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <fmt/core.h>

#include "saves/backup.h"
#include "saves/copy.h"
#include "saves/replace_dir.h"

namespace saves {
namespace {

namespace fs = std::filesystem;

// Any error, including a missing path, reads as "not a folder" instead of failing.
bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The callback copies `from` into the path `replace_dir` passes it, turning a copy error into its
// text so `replace_dir` sees the callback fail.
std::expected<void, std::string> swap_in_copy(const fs::path& target, const fs::path& from) {
  return replace_dir(target, [&](const fs::path& incoming) -> std::expected<void, std::string> {
    if (auto copied = copy_tree(from, incoming); !copied) return std::unexpected(copied.error().text);
    return {};
  });
}

}  // namespace

std::expected<Report, std::string> restore_backup(const Locations& locations, std::string_view id,
                                                  const std::optional<std::string>& slot, std::uint64_t now) {
  auto found = backup_dir(locations.backups, id);
  if (!found) return std::unexpected(found.error());
  const auto& [folder, meta] = *found;

  std::vector<std::string> chosen;
  bool trophies = false;
  if (slot) {
    // A named slot must be listed in the backup's metadata; whether it exists in the backup folder
    // is not checked here.
    if (std::find(meta.slots.begin(), meta.slots.end(), *slot) == meta.slots.end()) {
      return std::unexpected(fmt::format("{}: not in backup {}", *slot, id));
    }
    chosen = {*slot};
  } else {
    // Trophies go back only on a whole restore of a port backup whose metadata marks trophies and
    // whose folder really holds "trophies"; a single-slot restore never touches them.
    chosen = meta.slots;
    trophies = meta.trophies && meta.source == Side::port && is_folder(folder / "trophies");
  }

  auto savedata = savedata_dir(locations, meta.source, meta.user);
  if (!savedata) return std::unexpected(savedata.error());
  // `savedata_dir` only checks the user name's form, so the emulator user's home must be checked
  // here to exist.
  if (meta.source == Side::rpcs3 && !is_folder(locations.rpcs3_homes / meta.user)) {
    return std::unexpected(fmt::format("RPCS3 user {} not found", meta.user));
  }

  // What an interrupted restore left moved aside is what the safety backup must keep.
  for (const std::string& name : chosen) put_back_moved_aside(*savedata / name);
  if (trophies) put_back_moved_aside(locations.port_trophies());
  // The safety backup covers the same slots and trophy flag that will be overwritten, so it comes
  // after the put-back and before any swap; when it fails nothing has been replaced.
  auto safety = create_backup(locations, meta.source, meta.user, chosen, trophies, "before-restore", now);
  if (!safety) return std::unexpected(safety.error());

  // Slots are replaced in `chosen` order, each one whole through `swap_in_copy`.
  for (const std::string& name : chosen) {
    if (auto swapped = swap_in_copy(*savedata / name, folder / "savedata" / name); !swapped) {
      return std::unexpected(swapped.error());
    }
  }
  if (trophies) {
    if (auto swapped = swap_in_copy(locations.port_trophies(), folder / "trophies"); !swapped) {
      return std::unexpected(swapped.error());
    }
  }
  // The report carries the safety backup's result and the names restored.
  return Report{std::move(*safety), std::move(chosen)};
}

}  // namespace saves
