// One operation that writes the user's files, on the HOME it is given, for the
// kill tests (kill_each_step.py):
//   crash-step prepare OP   makes the starting state in HOME
//   crash-step run OP       runs the operation
//   crash-step check OP     after a kill: exit 1 with a message when data is damaged
//   crash-step finished OP  after the rerun: the check, and the operation's end state
// The operations: backup, before-play (with its prune), delete-backup,
// delete-slot, settings, steam-add, steam-remove. For settings and the Steam
// operations the script compares the written file with the old and new bytes.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "saves/backup.h"
#include "saves/slots.h"
#include "steam/accounts.h"
#include "steam/shortcuts.h"
#include "steam/store.h"
#include "steam/target.h"
#include "vdf/vdf.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t start_time = 1'800'000'000;
const std::vector<std::string> slot_names = {"QZRV41729-AUTO", "QZRV41729-SLOT01", "QZRV41729-SLOT02"};

saves::Locations where() { return saves::save_locations(core::Settings::defaults()); }

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The port's slots with a few files each, in `generation` so a later one differs.
void write_slots(int generation) {
  for (const auto& name : slot_names) {
    const fs::path slot = where().port_savedata() / name;
    write_file(slot / "PARAM.SFO", "TITLE=quORVANE 2\nSUB_TITLE=" + name + "\nDETAIL=generation " +
                                       std::to_string(generation) + "\n");
    write_file(slot / "DATA/STATE.BIN", std::string(20'000 + generation, static_cast<char>('a' + generation)));
    write_file(slot / "DATA/sub/LOG", name + std::to_string(generation));
  }
  write_file(where().port_trophies() / "TROPHY.DAT", "unlocked " + std::to_string(generation));
}

saves::Digest digest_of(const fs::path& folder) {
  saves::Digest list;
  saves::digest(folder, "", list);
  return list;
}

// What every slot held when prepared, kept beside HOME's data so checks can see it.
fs::path expected_dir() { return fs::path(std::getenv("HOME")) / "crash-expected"; }

std::string digest_text(const saves::Digest& list) {
  std::string text;
  for (const auto& [name, hash] : list) text += name + " " + std::to_string(hash) + "\n";
  return text;
}

void remember_slots() {
  for (const auto& name : slot_names) {
    write_file(expected_dir() / "slots" / name, digest_text(digest_of(where().port_savedata() / name)));
  }
}

void remember_backups() {
  for (const auto& backup : saves::list_backups(where())) {
    for (const auto& slot : backup.slots) {
      write_file(expected_dir() / "backups" / backup.id / slot,
                 digest_text(digest_of(where().backups / backup.id / "savedata" / slot)));
    }
  }
}

int failure(const std::string& what) {
  std::fprintf(stderr, "crash-step: %s\n", what.c_str());
  return 1;
}

// Slots untouched and every listed backup whole: an old one as it was, a new one
// equal to the slots it copied.
int check_saves(bool slots_may_go) {
  for (const auto& name : slot_names) {
    const fs::path slot = where().port_savedata() / name;
    if (slots_may_go && !fs::exists(slot)) continue;
    if (digest_text(digest_of(slot)) != read_file(expected_dir() / "slots" / name)) return failure(name + " changed");
  }
  for (const auto& backup : saves::list_backups(where())) {
    for (const auto& slot : backup.slots) {
      const fs::path kept = expected_dir() / "backups" / backup.id / slot;
      const std::string want = fs::exists(kept) ? read_file(kept) : read_file(expected_dir() / "slots" / slot);
      if (digest_text(digest_of(where().backups / backup.id / "savedata" / slot)) != want) {
        return failure("backup " + backup.id + " holds a damaged " + slot);
      }
    }
  }
  return 0;
}

// The defaults, without the HOME path they hold, so every copy writes the same bytes.
core::Settings fixed_settings() {
  auto settings = core::Settings::defaults();
  settings.install_dir = "/Applications/quORVANE 2";
  return settings;
}

steam::User steam_user() {
  const fs::path config = steam::steam_dir() / "userdata" / "4242" / "config";
  return {"4242", config};
}

steam::Target steam_target() { return steam::Target::of("/Applications/quORVANE 2.app/Contents/MacOS/play"); }

void prepare_steam(bool with_launcher) {
  vdf::List shortcuts;
  vdf::List other;
  other.set("appid", vdf::Int32{-123456});
  other.set("AppName", vdf::Text{"Another Game"});
  other.set("Exe", vdf::Text{"\"/Applications/Another.app/Contents/MacOS/another\""});
  shortcuts.set("0", std::move(other));
  if (with_launcher) steam::put(shortcuts, steam_target(), "");
  vdf::List root;
  root.set("shortcuts", std::move(shortcuts));
  std::string bytes;
  vdf::write_list(bytes, root);
  write_file(steam_user().config / "shortcuts.vdf", bytes);
}

int prepare(std::string_view op) {
  write_slots(1);
  if (op == "before-play" || op == "delete-backup") {
    for (int n = 0; n < 3; ++n) {
      write_slots(n + 1);
      if (!saves::backup_before_play(where(), 10, start_time + 60 * n)) return failure("backup failed");
    }
    write_slots(7);
  }
  if (op == "settings") {
    if (!core::write_settings(fixed_settings())) return failure("settings not written");
  }
  if (op == "steam-add") prepare_steam(false);
  if (op == "steam-remove") prepare_steam(true);
  remember_slots();
  remember_backups();
  return 0;
}

int run(std::string_view op) {
  std::string error;
  if (op == "backup") {
    auto made = saves::create_backup(where(), saves::Side::port, saves::port_user, std::nullopt, true, "manual",
                                     start_time + 3600);
    if (!made) error = made.error();
  } else if (op == "before-play") {
    if (auto made = saves::backup_before_play(where(), 2, start_time + 3600); !made) error = made.error();
  } else if (op == "delete-backup") {
    if (auto pruned = saves::prune_backups(where(), "before-play", 0); !pruned) error = pruned.error();
  } else if (op == "delete-slot") {
    // Killed after the slot went out of sight, there is nothing left to delete.
    if (!fs::exists(where().port_savedata() / slot_names[1])) return 0;
    auto deleted = saves::delete_slot(where(), saves::Side::port, saves::port_user, slot_names[1], start_time + 3600);
    if (!deleted) error = deleted.error();
  } else if (op == "settings") {
    auto settings = fixed_settings();
    settings.extra_env = "PS3_SHADER_CACHE=/tmp/elsewhere\n";
    settings.save_backups_keep = 3;
    if (auto written = core::write_settings(settings); !written) error = written.error();
  } else if (op == "steam-add") {
    if (auto added = steam::add(steam_user(), steam_target(), std::nullopt); !added) error = added.error();
  } else if (op == "steam-remove") {
    if (auto removed = steam::remove(steam_user(), steam_target()); !removed) error = removed.error();
  } else {
    return failure("no operation " + std::string(op));
  }
  return error.empty() ? 0 : failure(error);
}

bool listed_with(std::string_view reason, std::string_view slot) {
  for (const auto& backup : saves::list_backups(where())) {
    if (backup.reason == reason && std::ranges::find(backup.slots, slot) != backup.slots.end()) return true;
  }
  return false;
}

int check(std::string_view op) {
  if (op == "backup" || op == "before-play" || op == "delete-backup") return check_saves(false);
  if (op == "delete-slot") {
    if (!fs::exists(where().port_savedata() / slot_names[1]) && !listed_with("before-delete", slot_names[1])) {
      return failure("the slot is gone without its safety backup");
    }
    return check_saves(true);
  }
  return 0;
}

// After the operation was run again to its end.
int finished(std::string_view op) {
  if (int damaged = check(op)) return damaged;
  const auto backups = saves::list_backups(where());
  const auto count = [&](std::string_view reason) {
    return std::ranges::count_if(backups, [&](const auto& backup) { return backup.reason == reason; });
  };
  if (op == "backup" && !listed_with("manual", slot_names[0])) return failure("no manual backup");
  // An unchanged rerun makes no backup and so prunes nothing: a prune cut short
  // leaves backups over the count until the next play that backs up.
  if (op == "before-play" && (count("before-play") > 4 || !listed_with("before-play", slot_names[0]))) {
    return failure("before-play backups not pruned");
  }
  if (op == "delete-backup" && count("before-play") != 0) return failure("a backup was not deleted");
  if (op == "delete-slot" && fs::exists(where().port_savedata() / slot_names[1])) return failure("the slot is still there");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !std::getenv("HOME")) return failure("usage: crash-step prepare|run|check OP, with HOME set");
  const std::string_view step = argv[1];
  const std::string_view op = argv[2];
  if (step == "prepare") return prepare(op);
  if (step == "run") return run(op);
  if (step == "check") return check(op);
  if (step == "finished") return finished(op);
  return failure("no step " + std::string(step));
}
