/*
 * Moves the port's save slots into and out of ZIP archives. Export reads each slot's files in
 * sorted order, capping each file at the import's size limit, and writes them after a description
 * member. Import reads the archive within the import limits and maps members to slots with
 * archive_slots. It writes every slot into a hidden staging folder under the backups folder and
 * backs up the port slots of those names. It then replaces each slot folder through replace_dir
 * from the staged copy. The staging folder is removed both before and after the install, whether
 * or not the install succeeded.
 */
#include "saves/archive.h"

#include <unistd.h>

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "platform/regular_file.h"
#include "platform/utf8.h"
#include "saves/backup.h"
#include "saves/copy.h"
#include "saves/exchange.h"
#include "saves/file_ops.h"
#include "saves/replace_dir.h"
#include "sfo/sfo.h"
#include "zipfile/zipfile.h"

namespace saves {
namespace {

namespace fs = std::filesystem;

// Splits on '/', dropping empty parts: "a//b/" gives ["a", "b"], and "/" or "" gives nothing.
std::vector<std::string> pieces(std::string_view name) {
  std::vector<std::string> parts;
  // `<=` lets the text after the last slash be taken; find's npos is clamped to the size, so the
  // loop ends after that piece.
  for (std::size_t at = 0; at <= name.size();) {
    std::size_t slash = std::min(name.find('/', at), name.size());
    if (slash > at) parts.emplace_back(name.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

// Writes each slot's members below `staging`, in archive order (a later member wins).
std::expected<void, std::string> stage(const ArchiveSlots& slots, const fs::path& staging) {
  // ArchiveSlots is a std::map, so slots are staged in name order and files in archive order. A
  // later member with the same path overwrites the earlier one.
  for (const auto& [slot, files] : slots) {
    for (const auto& [path, member] : files) {
      fs::path file = staging / slot;
      for (const std::string& part : path) file /= part;
      // Member paths may be nested, so each file's parent folders are made first.
      if (auto made = file_ops::create_dirs(file.parent_path()); !made)
        return std::unexpected(platform::Error::at(file.parent_path(), made.error()).text);
      if (auto written = file_ops::write_file(file, member->data); !written)
        return std::unexpected(platform::Error::at(file, written.error()).text);
      set_mtime(file, member->time);
    }
  }
  return {};
}

std::expected<Report, std::string> install(const Locations& locations, const ArchiveSlots& slots,
                                           const fs::path& staging, std::uint64_t now) {
  if (auto staged = stage(slots, staging); !staged) return std::unexpected(staged.error());

  std::vector<std::string> names;
  for (const auto& slot : slots) names.push_back(slot.first);
  // Runs for each slot before the safety backup, so the backup is taken of the folders as they
  // stand afterwards.
  for (const std::string& name : names) put_back_moved_aside(locations.port_savedata() / name);
  // Only slots that exist are copied; when none exist, the result holds no backup and the import
  // still proceeds.
  auto safety = create_backup(locations, Side::port, port_user, names, false, "before-zip-import", now);
  if (!safety) return std::unexpected(safety.error());

  for (const std::string& name : names) {
    const fs::path target = locations.port_savedata() / name;
    // Read before replace_dir changes the target, so install_port_slot gets the slot's previous
    // value.
    const auto previous = sfo::previous_port_pfd(target);
    auto swapped = replace_dir(
        target, [&](const fs::path& incoming) { return install_port_slot(staging / name, incoming, previous); });
    // An error stops at this slot. Slots earlier in name order have already been replaced, and the
    // safety backup holds their former contents.
    if (!swapped) return std::unexpected(swapped.error());
  }
  return Report{std::move(*safety), std::move(names)};
}

}  // namespace

// The slot is the first path component valid_slot accepts, at any depth: "outer/SLOT/PARAM.SFO"
// gives slot "SLOT" with path ["PARAM.SFO"].
ArchiveSlots archive_slots(const std::vector<zipfile::Entry>& members) {
  ArchiveSlots slots;
  for (const zipfile::Entry& member : members) {
    std::vector<std::string> parts = pieces(member.name);
    if (parts.empty() || parts.front() == "__MACOSX" || parts.back() == ".DS_Store" || parts.back().starts_with("._"))
      continue;
    auto slot = std::find_if(parts.begin(), parts.end(), [](const std::string& part) { return valid_slot(part); });
    if (slot == parts.end()) continue;
    // An empty path is the slot folder's own entry, which has no data to install.
    std::vector<std::string> path(slot + 1, parts.end());
    if (path.empty() ||
        !std::all_of(path.begin(), path.end(), [](const std::string& part) { return sfo::safe_component(part); }))
      continue;
    // Stores a pointer into `members`, so that vector must outlive the returned map.
    slots[*slot].emplace_back(std::move(path), &member);
  }
  // A slot is kept only if some member lies directly in it and is named "PARAM.SFO"; one in a
  // subfolder does not count.
  std::erase_if(slots, [](const auto& slot) {
    return std::none_of(slot.second.begin(), slot.second.end(),
                        [](const auto& file) { return file.first.size() == 1 && file.first.front() == "PARAM.SFO"; });
  });
  return slots;
}

std::string manifest_text(const std::vector<std::string>& slots, std::uint64_t created) {
  // Format 1, the game's name, the creation time and the slot list, dumped with a two-space
  // indent.
  platform::Json manifest = {{"format", 1}, {"game", "quORVANE 2"}, {"created", created}, {"slots", slots}};
  return manifest.dump(2);
}

std::optional<fs::path> export_path(std::string_view dest) {
  std::string text(platform::trim(dest));
  if (text.empty()) return std::nullopt;
  std::string extension = fs::path(text).extension().string();
  // Lowercases ASCII letters only, so ".ZIP" and ".Zip" both match.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  // "saves" becomes "saves.zip", "saves.ZIP" stays as it is, and "saves.tar" becomes
  // "saves.tar.zip".
  if (extension != ".zip") text += ".zip";
  return fs::path(text);
}

std::expected<std::size_t, std::string> export_zip(const Locations& locations,
                                                   const std::optional<std::vector<std::string>>& slots,
                                                   const fs::path& dest, std::uint64_t created) {
  const fs::path folder = locations.port_savedata();
  std::vector<std::string> names;
  if (slots) {
    // Every named slot is checked before anything is read, so an invalid or missing slot fails the
    // export before the archive is written.
    for (const std::string& name : *slots) {
      if (!valid_slot(name)) return std::unexpected(not_a_slot(name));
      std::error_code error;
      if (!fs::is_directory(folder / name, error)) return std::unexpected(fmt::format("{}: no save there", name));
    }
    names = *slots;
  } else {
    names = slot_folders(folder);
  }
  if (names.empty()) return std::unexpected(std::string("no save to export"));

  // The description member comes first and carries the creation time as its own time.
  std::vector<zipfile::Entry> entries{{std::string(manifest_name), manifest_text(names, created), created}};
  for (const std::string& name : names) {
    walk::Files files;
    walk::go(folder / name, "", files);
    // Sorting gives each slot's files a fixed order in the archive, whatever order the walk
    // returned them in.
    std::sort(files.begin(), files.end());
    for (const auto& [relative, path] : files) {
      // Larger files than the import takes would make an archive no import reads.
      auto bytes = platform::read_regular_file(path, zipfile::save_import_limits.file_bytes);
      if (!bytes) return std::unexpected(bytes.error().text);
      entries.push_back({name + "/" + relative, std::move(*bytes), mtime(path)});
    }
  }
  if (auto written = zipfile::write(dest, entries); !written) return std::unexpected(written.error());
  // Returns how many slot names were exported, counting any name listed more than once.
  return names.size();
}

std::expected<Report, std::string> import_zip(const Locations& locations, const fs::path& path, std::uint64_t now) {
  auto members = zipfile::read(path, zipfile::save_import_limits);
  if (!members) return std::unexpected(members.error());
  ArchiveSlots slots = archive_slots(*members);
  if (slots.empty())
    return std::unexpected(fmt::format("{}: no quORVANE 2 save in this file", platform::path_text(path)));

  // A dot name that includes the time and process id, so it does not collide with backup folder
  // names or with another launcher's import.
  const fs::path staging = locations.backups / fmt::format(".zip-import-{}-{}", now, ::getpid());
  (void)file_ops::remove_all(staging);
  auto report = install(locations, slots, staging, now);
  (void)file_ops::remove_all(staging);
  return report;
}

}  // namespace saves
