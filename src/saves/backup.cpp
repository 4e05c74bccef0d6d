#include "saves/backup.h"

#include <algorithm>

#include <fmt/core.h>

#include "core/clock.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"
#include "saves/copy.h"
#include "saves/file_ops.h"
#include "sfo/sfo.h"

namespace saves {
namespace {

namespace fs = std::filesystem;
using platform::Error;

// "backup.json" files larger than this are not read.
constexpr std::uint64_t backup_json_max_bytes = 16 * 1024 * 1024;

std::expected<std::string, platform::Error> read_backup_json(const fs::path& folder) {
  return platform::read_regular_file(folder / "backup.json", backup_json_max_bytes);
}

bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::string cut_label(std::string_view label) { return std::string(platform::json_text_head(label, label_max_bytes)); }

// The label of a slot: SUB_TITLE when not empty, else TITLE, else "".
std::string slot_label(const fs::path& slot) {
  const auto values = sfo::read_sfo(slot / "PARAM.SFO");
  if (!values) return {};
  if (auto sub = values->find("SUB_TITLE"); sub != values->end() && !sub->second.empty()) return cut_label(sub->second);
  if (auto title = values->find("TITLE"); title != values->end()) return cut_label(title->second);
  return {};
}

// What the labels take in the page's JSON: each name and label with their
// quotes, the colon and the comma.
std::uint64_t labels_text_size(const std::map<std::string, std::string>& labels) {
  std::uint64_t size = 0;
  for (const auto& [slot, label] : labels) size += slot.size() + label.size() + 6;
  return size;
}

// Newest first, each backup keeps its labels while they fit `labels_max_text`
// together; one whose labels do not fit what is left keeps none.
void keep_labels_within_bound(std::vector<BackupMeta>& backups) {
  std::uint64_t left = labels_max_text;
  for (BackupMeta& backup : backups) {
    const std::uint64_t size = labels_text_size(backup.labels);
    if (size <= left) {
      left -= size;
    } else {
      backup.labels.clear();
    }
  }
}

bool has_regular_file(const fs::path& folder) {
  walk::Files files;
  walk::go(folder, "", files);
  return !files.empty();
}

std::uint64_t tree_size(const fs::path& folder) {
  walk::Files files;
  walk::go(folder, "", files);
  return walk::size(files);
}

std::expected<std::map<std::string, std::string>, std::string> as_labels(const platform::Json& value) {
  if (!value.is_object()) return std::unexpected("expected an object");
  std::map<std::string, std::string> labels;
  for (const auto& [key, text] : value.items()) {
    auto label = platform::as_text(text);
    if (!label) return std::unexpected(label.error());
    labels[key] = std::move(*label);
  }
  return labels;
}

std::expected<Side, std::string> as_side(const platform::Json& value) {
  auto text = platform::as_text(value);
  if (!text) return std::unexpected(text.error());
  if (auto side = parse_side(*text)) return *side;
  return std::unexpected("expected \"port\" or \"rpcs3\"");
}

// The digest of what the port holds now: its slots and its trophy folder.
// ("LABEL/RELATIVE", path) of every regular file of the folder.
void list_files(const fs::path& folder, std::string_view label, walk::Files& list) {
  walk::Files files;
  walk::go(folder, "", files);
  for (auto& [relative, path] : files) list.emplace_back(fmt::format("{}/{}", label, relative), std::move(path));
}

// The port's saves and trophies as a backup holds them, sorted by name.
walk::Files current_files(const Locations& locations) {
  walk::Files list;
  const fs::path savedata = locations.port_savedata();
  for (const std::string& slot : slot_folders(savedata)) list_files(savedata / slot, "savedata/" + slot, list);
  list_files(locations.port_trophies(), "trophies", list);
  std::sort(list.begin(), list.end());
  return list;
}

walk::Files backup_files(const fs::path& folder) {
  walk::Files list;
  list_files(folder / "savedata", "savedata", list);
  list_files(folder / "trophies", "trophies", list);
  std::sort(list.begin(), list.end());
  return list;
}

// Whether the backup holds the very files of the port: the same names, then
// the same sizes, then the same bytes, stopping at the first difference. Reading stops early where
// hashing both trees would read every byte twice; a file that cannot be read
// counts as a difference.
bool same_files(const walk::Files& current, const walk::Files& backup) {
  if (current.size() != backup.size()) return false;
  for (std::size_t i = 0; i < current.size(); ++i) {
    if (current[i].first != backup[i].first) return false;
    std::error_code current_error;
    std::error_code backup_error;
    if (fs::file_size(current[i].second, current_error) != fs::file_size(backup[i].second, backup_error) &&
        !current_error && !backup_error) {
      return false;
    }
  }
  for (std::size_t i = 0; i < current.size(); ++i) {
    auto same = platform::same_regular_content(current[i].second, backup[i].second);
    if (!same || !*same) return false;
  }
  return true;
}

}  // namespace

platform::Json to_json(const BackupMeta& meta) {
  platform::Json json = platform::Json::object();
  json["id"] = meta.id;
  json["created"] = meta.created;
  json["reason"] = meta.reason;
  json["source"] = side_text(meta.source);
  json["user"] = meta.user;
  json["slots"] = meta.slots;
  json["trophies"] = meta.trophies;
  json["size"] = meta.size;
  platform::Json labels = platform::Json::object();
  for (const auto& [slot, label] : meta.labels) labels[slot] = label;
  json["labels"] = std::move(labels);
  return json;
}

std::string backup_json_text(const BackupMeta& meta) { return to_json(meta).dump(2); }

std::expected<BackupMeta, std::string> parse_backup_json(std::string_view text) {
  auto json = platform::parse_strict(text);
  if (!json) return std::unexpected(json.error());
  if (!json->is_object()) return std::unexpected("expected an object");
  BackupMeta meta;
  std::expected<void, std::string> read[] = {
      platform::read_member(*json, "id", meta.id, platform::as_text),
      platform::read_member(*json, "created", meta.created, platform::as_u64),
      platform::read_member(*json, "reason", meta.reason, platform::as_text),
      platform::read_member(*json, "source", meta.source, as_side),
      platform::read_member(*json, "user", meta.user, platform::as_text),
      platform::read_member(*json, "slots", meta.slots, platform::as_text_list),
      platform::read_member(*json, "trophies", meta.trophies, platform::as_bool),
      platform::read_member(*json, "size", meta.size, platform::as_u64),
      platform::read_member(*json, "labels", meta.labels, as_labels),
  };
  for (const auto& outcome : read) {
    if (!outcome) return std::unexpected(outcome.error());
  }
  return meta;
}

std::string backup_id(std::uint64_t now, Side side, std::string_view reason) {
  // "YYYY-MM-DD HH:MM:SS" becomes "YYYYMMDD-HHMMSS".
  std::string stamp = core::utc_text(now);
  std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
  std::replace(stamp.begin(), stamp.end(), ' ', '-');
  return fmt::format("{}-{}-{}", stamp, side_text(side), reason);
}

bool valid_backup_id(std::string_view id) {
  return !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::expected<std::optional<BackupMeta>, std::string> create_backup(
    const Locations& locations, Side side, std::string_view user, const std::optional<std::vector<std::string>>& slots,
    bool trophies, std::string_view reason, std::uint64_t now) {
  auto savedata = savedata_dir(locations, side, user);
  if (!savedata) return std::unexpected(savedata.error());

  std::vector<std::string> chosen;
  if (slots) {
    for (const std::string& name : *slots) {
      if (!valid_slot(name)) return std::unexpected(not_a_slot(name));
    }
    for (const std::string& name : *slots) {
      std::error_code ec;
      if (fs::is_directory(*savedata / name, ec)) chosen.push_back(name);
    }
  } else {
    chosen = slot_folders(*savedata);
  }
  const bool copy_trophies = trophies && side == Side::port && has_regular_file(locations.port_trophies());
  if (chosen.empty() && !copy_trophies) return std::nullopt;

  if (auto made = file_ops::create_dirs(locations.backups); !made) {
    return std::unexpected(Error::at(locations.backups, made.error()).text);
  }
  const std::string base = backup_id(now, side, reason);
  std::string id = base;
  for (unsigned n = 2; exists_no_follow(locations.backups / id); ++n) id = fmt::format("{}-{}", base, n);
  const fs::path staging = locations.backups / fmt::format(".{}.partial", id);
  // What an interrupted earlier backup left under this name must go first:
  // copied over, its files would end up in this backup.
  if (auto cleared = file_ops::remove_all(staging); !cleared) {
    return std::unexpected(Error::at(staging, cleared.error()).text);
  }

  // Every failure from here on removes the staging folder; if even that fails,
  // only the hidden ".partial" name is left, which is never listed.
  auto fail = [&](std::string error) -> std::unexpected<std::string> {
    (void)file_ops::remove_all(staging);
    return std::unexpected(std::move(error));
  };

  BackupMeta meta;
  for (const std::string& name : chosen) {
    if (auto copied = copy_tree(*savedata / name, staging / "savedata" / name); !copied) {
      return fail(copied.error().text);
    }
    meta.labels[name] = slot_label(*savedata / name);
  }
  if (copy_trophies) {
    if (auto copied = copy_tree(locations.port_trophies(), staging / "trophies"); !copied) {
      return fail(copied.error().text);
    }
  }

  meta.id = id;
  meta.created = now;
  meta.reason = std::string(reason);
  meta.source = side;
  meta.user = side == Side::port ? std::string(port_user) : std::string(user);
  meta.slots = chosen;
  meta.trophies = copy_trophies;
  meta.size = tree_size(staging);

  std::string text;
  try {
    text = backup_json_text(meta);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  if (auto written = file_ops::write_file(staging / "backup.json", text); !written) {
    return fail(Error::at(staging, written.error()).text);
  }
  if (auto renamed = file_ops::rename(staging, locations.backups / id); !renamed) {
    return fail(Error::at(staging, renamed.error()).text);
  }
  return meta;
}

std::vector<BackupMeta> list_backups(const Locations& locations) {
  std::vector<BackupMeta> backups;
  std::error_code ec;
  for (fs::directory_iterator it(locations.backups, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = platform::utf8_lossy(it->path().filename().string());
    if (!valid_backup_id(name)) continue;
    auto text = read_backup_json(it->path());
    if (!text || !platform::is_utf8(*text)) continue;
    auto meta = parse_backup_json(*text);
    if (!meta) continue;
    meta->id = name;
    // The launcher writes a short word and a user's digits here; a file from
    // elsewhere may hold anything.
    meta->reason = cut_label(meta->reason);
    meta->user = cut_label(meta->user);
    // Labels written whole before they were cut are listed as new backups take
    // them; the file keeps them as they are. Labels that could never fit the
    // list's bound are not held until the sort.
    for (auto& [slot, label] : meta->labels) label = cut_label(label);
    if (labels_text_size(meta->labels) > labels_max_text) meta->labels.clear();
    backups.push_back(std::move(*meta));
  }
  std::sort(backups.begin(), backups.end(), [](const BackupMeta& a, const BackupMeta& b) {
    if (a.created != b.created) return a.created > b.created;
    return a.id > b.id;
  });
  keep_labels_within_bound(backups);
  return backups;
}

std::expected<std::pair<fs::path, BackupMeta>, std::string> backup_dir(const fs::path& backups, std::string_view id) {
  if (!valid_backup_id(id)) return std::unexpected(core::quoted(id) + ": not a backup");
  const fs::path folder = backups / id;
  auto text = read_backup_json(folder);
  if (!text) {
    // The folder names the backup; the file's own path is left out.
    const Error not_regular = Error::message(std::string(platform::not_a_regular_file));
    return std::unexpected(Error::at(folder, text.error().sys != 0 ? text.error() : not_regular).text);
  }
  if (!platform::is_utf8(*text)) {
    return std::unexpected(Error::at(folder, Error::message("stream did not contain valid UTF-8")).text);
  }
  auto meta = parse_backup_json(*text);
  if (!meta) return std::unexpected(Error::at(folder, Error::message(meta.error())).text);
  meta->id = std::string(id);
  for (const std::string& slot : meta->slots) {
    if (!valid_slot(slot)) return std::unexpected(not_a_slot(slot));
  }
  return std::pair{folder, std::move(*meta)};
}

std::expected<void, std::string> remove_out_of_sight(const fs::path& folder) {
  const fs::path hidden = folder.parent_path() / fmt::format(".{}.deleting", folder.filename().string());
  // A leftover of an earlier interrupted removal under this name goes first.
  if (auto cleared = file_ops::remove_all(hidden); !cleared) {
    return std::unexpected(Error::at(folder, cleared.error()).text);
  }
  if (auto renamed = file_ops::rename(folder, hidden); !renamed) {
    return std::unexpected(Error::at(folder, renamed.error()).text);
  }
  // Cut short, the rest stays hidden and goes with the next removal of this name.
  if (auto removed = file_ops::remove_all(hidden); !removed) {
    return std::unexpected(Error::at(folder, removed.error()).text);
  }
  return {};
}

std::expected<void, std::string> delete_backup(const Locations& locations, std::string_view id) {
  auto found = backup_dir(locations.backups, id);
  if (!found) return std::unexpected(found.error());
  return remove_out_of_sight(found->first);
}

std::expected<BackupMeta, std::string> delete_slot(const Locations& locations, Side side, std::string_view user,
                                                   std::string_view slot, std::uint64_t now) {
  if (!valid_slot(slot)) return std::unexpected(not_a_slot(slot));
  auto savedata = savedata_dir(locations, side, user);
  if (!savedata) return std::unexpected(savedata.error());
  const fs::path folder = *savedata / slot;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::unexpected(Error::at(folder, Error::message("no save there")).text);

  auto backup =
      create_backup(locations, side, user, std::vector<std::string>{std::string(slot)}, false, "before-delete", now);
  if (!backup) return std::unexpected(backup.error());
  if (!*backup) return std::unexpected(fmt::format("{}: nothing to back up", slot));
  // The copy must be on the disk before the only other one goes.
  const fs::path kept = locations.backups / (*backup)->id;
  if (auto flushed = file_ops::flush_tree(kept); !flushed) {
    return std::unexpected(Error::at(kept, flushed.error()).text);
  }

  if (auto removed = remove_out_of_sight(folder); !removed) return std::unexpected(removed.error());
  return std::move(**backup);
}

void digest(const fs::path& folder, std::string_view label, Digest& list) {
  walk::Files files;
  walk::go(folder, "", files);
  std::sort(files.begin(), files.end());
  for (const auto& [relative, path] : files) {
    list.emplace_back(fmt::format("{}/{}", label, relative), file_hash(path).value_or(0));
  }
}

std::expected<void, std::string> prune_backups(const Locations& locations, std::string_view reason,
                                               std::uint32_t keep) {
  std::uint32_t seen = 0;
  for (const BackupMeta& backup : list_backups(locations)) {
    if (backup.reason != reason || seen++ < keep) continue;
    if (auto deleted = delete_backup(locations, backup.id); !deleted) return deleted;
  }
  return {};
}

std::expected<std::optional<BackupMeta>, std::string> backup_before_play(const Locations& locations, std::uint32_t keep,
                                                                         std::uint64_t now) {
  if (keep == 0) return std::nullopt;
  const auto backups = list_backups(locations);
  const auto newest = std::find_if(backups.begin(), backups.end(),
                                   [](const BackupMeta& backup) { return backup.reason == "before-play"; });
  if (newest != backups.end() && same_files(current_files(locations), backup_files(locations.backups / newest->id))) {
    return std::nullopt;
  }

  auto made = create_backup(locations, Side::port, port_user, std::nullopt, true, "before-play", now);
  if (!made) return made;
  if (auto pruned = prune_backups(locations, "before-play", keep); !pruned) return std::unexpected(pruned.error());
  return made;
}

BackupOutcome backup_saves(const core::Settings& settings) {
  auto made = backup_before_play(save_locations(settings), settings.save_backups_keep, core::now_secs());
  if (!made) return {.error = made.error()};
  if (!*made) return {};
  return {.id = (*made)->id};
}

}  // namespace saves
