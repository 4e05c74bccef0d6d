// One operation that writes the user's files, on the HOME it is given, for the
// kill tests (kill_each_step.py):
//   crash-step prepare OP   makes the starting state in HOME
//   crash-step run OP       runs the operation
//   crash-step check OP     after a kill: exit 1 with a message when data is damaged
//   crash-step finished OP  after the rerun: the check, and the operation's end state
// The operations: backup, before-play (with its prune), delete-backup,
// delete-slot, settings, steam-add, steam-remove; the slot swaps restore,
// export, import (the emulator exchange) and zip-import; update (the bundle
// swap of an update, from a package already downloaded and verified). For
// settings and the Steam operations the script compares the written file with
// the old and new bytes.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "saves/archive.h"
#include "saves/backup.h"
#include "saves/exchange.h"
#include "saves/restore.h"
#include "saves/slots.h"
#include "sfo/sfo.h"
#include "shell/updater/package.h"
#include "shell/updater/swap.h"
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
    write_file(slot / "PARAM.SFO",
               "TITLE=quORVANE 2\nSUB_TITLE=" + name + "\nDETAIL=generation " + std::to_string(generation) + "\n");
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
    if (backup.trophies) {
      write_file(expected_dir() / "backup-trophies" / backup.id,
                 digest_text(digest_of(where().backups / backup.id / "trophies")));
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

// --- The slot swaps: restore, export, import, zip-import ---

const std::string rpcs3_user = "00000001";
// A slot only the archive holds, new to the port.
const std::string archive_only_slot = "QZRV41729-SLOT03";

bool is_swap(std::string_view op) { return op == "restore" || op == "export" || op == "import" || op == "zip-import"; }

// A folder the swaps may replace, named "SIDE/SLOT" or "trophies".
struct Unit {
  std::string label;
  saves::Side side;
  std::string slot;  // empty for the trophies
  fs::path path;
};

std::vector<Unit> units() {
  std::vector<Unit> list;
  for (const auto& name : {slot_names[0], slot_names[1], slot_names[2], archive_only_slot}) {
    list.push_back({"port/" + name, saves::Side::port, name, where().port_savedata() / name});
  }
  for (const auto& name : {slot_names[1], slot_names[2]}) {
    list.push_back({"rpcs3/" + name, saves::Side::rpcs3, name, where().rpcs3_savedata(rpcs3_user) / name});
  }
  list.push_back({"trophies", saves::Side::port, "", where().port_trophies()});
  return list;
}

// "absent", or "present" and the digest of what the folder holds.
std::string state_of(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec))) return "absent\n";
  return "present\n" + digest_text(digest_of(folder));
}

fs::path moved_aside(const fs::path& folder) {
  return folder.parent_path() / ("." + folder.filename().string() + ".previous");
}

// A slot in the emulator's form: a binary PARAM.SFO, a PARAM.PFD and data.
void write_rpcs3_slot(const std::string& name) {
  const fs::path slot = where().rpcs3_savedata(rpcs3_user) / name;
  const sfo::SfoMap values{{"TITLE", "quORVANE 2"}, {"SUB_TITLE", "emulator " + name}, {"DETAIL", "from RPCS3"}};
  write_file(slot / "PARAM.SFO", sfo::psf_write(saves::rpcs3_sfo_new(values, name, {{"DATA/STATE.BIN", true}})));
  write_file(slot / "PARAM.PFD", std::string(512, '\x5a'));
  write_file(slot / "DATA/STATE.BIN", std::string(30'000, 'r'));
  write_file(slot / "EXTRA.BIN", "only the emulator's " + name);
}

int run_swap(std::string_view op) {
  const std::uint64_t now = start_time + 3600;
  std::expected<saves::Report, std::string> done = std::unexpected(std::string("no operation"));
  if (op == "restore") {
    done = saves::restore_backup(where(), read_file(expected_dir() / "restore-id"), std::nullopt, now);
  } else if (op == "export") {
    done = saves::export_to_rpcs3(where(), slot_names[1], rpcs3_user, now);
  } else if (op == "import") {
    done = saves::import_from_rpcs3(where(), rpcs3_user, slot_names[1], now);
  } else if (op == "zip-import") {
    done = saves::import_zip(where(), fs::path(std::getenv("HOME")) / "saves.zip", now);
  }
  return done ? 0 : failure(done.error());
}

// The starting state of the swaps, and the state one clean run ends in (made
// on a copy of HOME).
int prepare_swap(std::string_view op) {
  for (const auto& name : {slot_names[1], slot_names[2]}) write_rpcs3_slot(name);
  if (op == "restore") {
    auto made =
        saves::create_backup(where(), saves::Side::port, saves::port_user, std::nullopt, true, "manual", start_time);
    if (!made || !*made) return failure("backup failed");
    write_file(expected_dir() / "restore-id", (*made)->id);
    remember_backups();
    write_slots(2);
  }
  if (op == "zip-import") {
    write_slots(3);
    const fs::path only = where().port_savedata() / archive_only_slot;
    write_file(only / "PARAM.SFO", "TITLE=quORVANE 2\nSUB_TITLE=from the archive\n");
    write_file(only / "DATA/STATE.BIN", "archive only");
    const std::vector<std::string> packed{slot_names[1], slot_names[2], archive_only_slot};
    if (!saves::export_zip(where(), packed, fs::path(std::getenv("HOME")) / "saves.zip", start_time)) {
      return failure("archive not written");
    }
    fs::remove_all(only);
    write_slots(4);
  }

  const fs::path home = std::getenv("HOME");
  const fs::path copy = home.parent_path() / (home.filename().string() + "-clean-run");
  fs::remove_all(copy);
  fs::copy(home, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  ::setenv("HOME", copy.c_str(), 1);
  const int ran = run_swap(op);
  std::map<std::string, std::string> after;
  for (const Unit& unit : units()) after[unit.label] = state_of(unit.path);
  ::setenv("HOME", home.c_str(), 1);
  fs::remove_all(copy);
  if (ran != 0) return ran;

  for (const Unit& unit : units()) {
    write_file(expected_dir() / "old" / unit.label, state_of(unit.path));
    write_file(expected_dir() / "new" / unit.label, after[unit.label]);
  }
  return 0;
}

// Whether a backup the operation made holds the folder as it was.
bool safety_backup_holds(const Unit& unit, const std::string& old) {
  for (const auto& backup : saves::list_backups(where())) {
    if (backup.source != unit.side || fs::exists(expected_dir() / "backups" / backup.id)) continue;
    const fs::path folder = where().backups / backup.id;
    if (unit.slot.empty()) {
      if (backup.trophies && state_of(folder / "trophies") == old) return true;
    } else if (std::ranges::find(backup.slots, unit.slot) != backup.slots.end() &&
               state_of(folder / "savedata" / unit.slot) == old) {
      return true;
    }
  }
  return false;
}

// A listed backup's copy of a folder: as remembered when it was there before,
// else the folder's old or new state.
bool backup_copy_whole(const fs::path& copy, const fs::path& remembered, const Unit& unit) {
  const std::string now = state_of(copy);
  if (fs::exists(remembered)) return now == "present\n" + read_file(remembered);
  return now == read_file(expected_dir() / "old" / unit.label) || now == read_file(expected_dir() / "new" / unit.label);
}

// After a kill: each folder old, new, or gone with its old content both in
// ".NAME.previous" and in a safety backup; every listed backup whole. After
// the rerun: each folder new.
int check_swap(bool rerun) {
  for (const Unit& unit : units()) {
    const std::string now = state_of(unit.path);
    const std::string old = read_file(expected_dir() / "old" / unit.label);
    const std::string want = read_file(expected_dir() / "new" / unit.label);
    if (rerun) {
      if (now != want) return failure(unit.label + " is not what the operation makes");
      continue;
    }
    if (now == old || now == want) continue;
    if (now == "absent\n" && state_of(moved_aside(unit.path)) == old && safety_backup_holds(unit, old)) continue;
    return failure(unit.label + (now == "absent\n" ? " is gone and its old content is not kept" : " is damaged"));
  }
  for (const auto& backup : saves::list_backups(where())) {
    const std::string side = std::string(saves::side_text(backup.source));
    for (const auto& slot : backup.slots) {
      const Unit* unit = nullptr;
      const auto all = units();
      for (const Unit& candidate : all) {
        if (candidate.label == side + "/" + slot) unit = &candidate;
      }
      if (!unit) return failure("backup " + backup.id + " holds an unknown " + slot);
      if (!backup_copy_whole(where().backups / backup.id / "savedata" / slot,
                             expected_dir() / "backups" / backup.id / slot, *unit)) {
        return failure("backup " + backup.id + " holds a damaged " + slot);
      }
    }
    if (backup.trophies && !backup_copy_whole(where().backups / backup.id / "trophies",
                                              expected_dir() / "backup-trophies" / backup.id, units().back())) {
      return failure("backup " + backup.id + " holds damaged trophies");
    }
  }
  return 0;
}

// --- The update: a new bundle swapped in for the running one ---

const fs::path program_in_bundle = fs::path("Contents") / "MacOS" / "quorvane2-recomp";

fs::path bundle_path() { return fs::path(std::getenv("HOME")) / "Applications" / "quORVANE 2.app"; }
fs::path package_path() { return fs::path(std::getenv("HOME")) / "crash-package.tar.gz"; }

// Runs a program with its arguments; answers its exit code and what it printed.
std::pair<int, std::string> run_program(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) return {-1, ""};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string printed;
  char buffer[256];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, std::size_t(got));
  ::close(out[0]);
  if (spawned != 0) return {-1, printed};
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, printed};
}

void write_program(const fs::path& path, std::string_view text) {
  write_file(path, text);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
}

void write_bundle(const fs::path& bundle, const std::string& version, std::size_t size) {
  write_program(bundle / program_in_bundle, "#!/bin/sh\necho " + version + "\n");
  write_file(bundle / "Contents/Info.plist", "<plist>" + version + "</plist>\n");
  write_file(bundle / "Contents/Resources/ui/index.html", "<html>" + version + "</html>\n");
  write_file(bundle / "Contents/Resources/data.bin", std::string(size, version[0]));
  write_file(bundle / "Contents/Resources" / (version + "-only"), version);
}

int prepare_update() {
  write_bundle(bundle_path(), "old", 30'000);
  const fs::path staging = fs::path(std::getenv("HOME")) / "crash-new";
  write_bundle(staging / bundle_path().filename(), "new", 50'000);
  auto [code, printed] =
      run_program({"tar", "-C", staging.string(), "-czf", package_path().string(), bundle_path().filename().string()});
  if (code != 0) return failure("tar failed");
  write_file(expected_dir() / "bundle-old", digest_text(digest_of(bundle_path())));
  write_file(expected_dir() / "bundle-new", digest_text(digest_of(staging / bundle_path().filename())));
  fs::remove_all(staging);
  return 0;
}

// The service's steps once the package is downloaded and its signature checked:
// leftovers cleared, unpacked beside the bundle, swapped in, leftovers cleared.
int run_update() {
  namespace updater = shell::updater;
  const auto paths = updater::SwapPaths::beside(bundle_path());
  updater::clear_leftovers(paths);
  std::error_code ec;
  if (!fs::copy_file(package_path(), paths.download, fs::copy_options::overwrite_existing, ec)) {
    return failure("the package was not copied: " + ec.message());
  }
  auto outcome = [&]() -> std::expected<void, std::string> {
    auto unpacked = updater::unpack_package(paths.download, paths.incoming, program_in_bundle);
    if (!unpacked) return std::unexpected(unpacked.error());
    return updater::swap_bundle(paths, *unpacked, updater::SwapSteps::system());
  }();
  updater::clear_leftovers(paths);
  return outcome ? 0 : failure(outcome.error());
}

// A whole bundle, old or new (only new after the rerun), whose program runs.
int check_update(bool rerun) {
  const std::string now = digest_text(digest_of(bundle_path()));
  const bool is_new = now == read_file(expected_dir() / "bundle-new");
  const bool is_old = now == read_file(expected_dir() / "bundle-old");
  if (!is_new && (rerun || !is_old)) return failure(rerun ? "the bundle is not the new one" : "the bundle is damaged");
  const auto [code, printed] = run_program({(bundle_path() / program_in_bundle).string()});
  if (code != 0 || printed != (is_new ? "new\n" : "old\n")) return failure("the bundle's program does not run");
  if (rerun) {
    const auto paths = shell::updater::SwapPaths::beside(bundle_path());
    for (const auto& left : {paths.download, paths.incoming, paths.previous}) {
      std::error_code ec;
      if (fs::exists(fs::symlink_status(left, ec))) return failure(left.filename().string() + " is left over");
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
  if (op == "update") return prepare_update();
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
  if (is_swap(op)) return prepare_swap(op);
  return 0;
}

int run(std::string_view op) {
  if (is_swap(op)) return run_swap(op);
  if (op == "update") return run_update();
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
    if (auto added = steam::add(steam_user(), steam_target(), std::nullopt); !added) error = added.error().text;
  } else if (op == "steam-remove") {
    if (auto removed = steam::remove(steam_user(), steam_target()); !removed) error = removed.error().text;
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
  if (is_swap(op)) return check_swap(false);
  if (op == "update") return check_update(false);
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
  if (is_swap(op)) return check_swap(true);
  if (op == "update") return check_update(true);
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
  if (op == "delete-slot" && fs::exists(where().port_savedata() / slot_names[1]))
    return failure("the slot is still there");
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
