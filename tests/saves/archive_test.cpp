// Save archives: export then import, archives from other tools, hostile member
// names, a failure part-way, and the commands' refusals.

#include "saves/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "platform/json.h"
#include "saves/backup.h"
#include "saves/commands.h"
#include "saves/copy.h"
#include "saves/file_ops.h"
#include "shell/headless/headless_shell.h"
#include "save_files.h"
#include "testkit.h"
#include "tree_contents.h"
#include "zipfile/zipfile.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;
using saves_test::t0;
using saves_test::tree;
using saves_test::write_dated;

// The TITLE in this SFO text matches the game name used by the export manifest and by the import's
// messages.
const std::string slot_a = "QZRV41729-A";
const std::string slot_b = "QZRV41729-B";
const std::string sfo = "TITLE=quORVANE 2\nSUB_TITLE=Chapter 1\nDETAIL=\nATTRIBUTE=0\nLIST_PARAM=\n";

// Every file below the folder with its modification time.
std::map<std::string, std::uint64_t> times(const fs::path& folder) {
  // Keys are paths relative to the folder, so two slot trees can be compared wherever they sit.
  std::map<std::string, std::uint64_t> found;
  for (auto& item : fs::recursive_directory_iterator(folder))
    if (item.is_regular_file()) found[fs::relative(item.path(), folder).string()] = saves::mtime(item.path());
  return found;
}

class SaveArchives : public testkit::SandboxTest {
 protected:
  // Turns off injected failures after each test, so a test that stops at a failed assertion does
  // not make file operations fail in later tests.
  void TearDown() override { saves::file_ops::fail_at(0); }

  saves::Locations where() { return saves::save_locations(core::Settings::defaults()); }
  fs::path port() { return where().port_savedata(); }
  fs::path archive() { return sandbox.root() / "saves.zip"; }

  // Each file gets a different odd second after t0, which shows how the even-second zip times are
  // rounded when the files are imported again.
  void write_slot(const std::string& slot, const std::string& version) {
    write_dated(port() / slot / "PARAM.SFO", sfo, t0 + 1);
    write_dated(port() / slot / "PARAM.PFD", "DATA\n", t0 + 3);
    write_dated(port() / slot / "DATA", slot + " " + version, t0 + 5);
    write_dated(port() / slot / "sub/ICON0.PNG", "png " + version, t0 + 7);
  }
  void write_archive(const std::vector<zipfile::Entry>& entries) { ASSERT_TRUE(zipfile::write(archive(), entries)); }

  // Turns either outcome into one string so tests can compare it with EXPECT_EQ.
  std::string import_failure() {
    auto imported = saves::import_zip(where(), archive(), t0 + 100);
    return imported ? "(imported)" : imported.error();
  }
  // Everything in the sandbox but the fake programs: what a refused import must leave alone.
  std::set<std::string> everything() { return tree(sandbox.home()); }
  // Import staging folders sit in the backups folder under a ".zip-import-" prefix; the error code
  // makes the listing empty when that folder does not exist yet.
  std::vector<std::string> staging_left() {
    std::vector<std::string> left;
    std::error_code ec;
    for (auto& item : fs::directory_iterator(where().backups, ec))
      if (item.path().filename().string().starts_with(".zip-import-")) left.push_back(item.path().string());
    return left;
  }
};

TEST_F(SaveArchives, ExportThenImportKeepsSlotsAndTimes) {
  write_slot(slot_a, "one");
  write_slot(slot_b, "one");
  const auto before_a = tree(port() / slot_a), before_b = tree(port() / slot_b);
  const auto times_a = times(port() / slot_a);

  // With no slot list every slot is exported, and the count of slots is returned. Members come out
  // as the manifest first, then each slot's files in name order.
  auto exported = saves::export_zip(where(), std::nullopt, archive(), t0 + 50);
  ASSERT_TRUE(exported) << exported.error();
  EXPECT_EQ(*exported, 2U);

  auto members = zipfile::read(archive(), zipfile::save_import_limits);
  ASSERT_TRUE(members) << members.error();
  std::vector<std::string> names;
  for (const auto& member : *members) names.push_back(member.name);
  EXPECT_EQ(names, (std::vector<std::string>{"quorvane2-saves.json", slot_a + "/DATA", slot_a + "/PARAM.PFD",
                                             slot_a + "/PARAM.SFO", slot_a + "/sub/ICON0.PNG", slot_b + "/DATA",
                                             slot_b + "/PARAM.PFD", slot_b + "/PARAM.SFO", slot_b + "/sub/ICON0.PNG"}));
  // The manifest's created value is t0 + 50 = 1700000050, so t0 is 1700000000 in these tests, and
  // the manifest member is dated at that same time.
  EXPECT_EQ(members->front().data,
            "{\n  \"format\": 1,\n  \"game\": \"quORVANE 2\",\n  \"created\": 1700000050,\n"
            "  \"slots\": [\n    \"QZRV41729-A\",\n    \"QZRV41729-B\"\n  ]\n}");
  EXPECT_EQ(members->front().time, t0 + 50);

  // Slot A is removed, and slot B is rewritten with an extra file, so the import has to recreate
  // one slot and replace the other whole, which drops NEWER.
  fs::remove_all(port() / slot_a);
  write_slot(slot_b, "two");
  write_dated(port() / slot_b / "NEWER", "gone after the import");

  auto report = saves::import_zip(where(), archive(), t0 + 100);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->slots, (std::vector<std::string>{slot_a, slot_b}));
  ASSERT_TRUE(report->backup);
  EXPECT_EQ(report->backup->reason, "before-zip-import");
  // Only slots that existed before the import are backed up, and B's backup keeps the NEWER file
  // that the replacement removed.
  EXPECT_EQ(report->backup->slots, std::vector<std::string>{slot_b});  // A did not exist
  EXPECT_TRUE(tree(where().backups / report->backup->id / "savedata" / slot_b).contains("NEWER=gone after the import"));
  EXPECT_EQ(tree(port() / slot_a), before_a);
  EXPECT_EQ(tree(port() / slot_b), before_b);
  // Imported files may come back up to two seconds older than the originals, because zip times
  // keep only even seconds.
  for (const auto& [name, time] : times(port() / slot_a)) {
    if (name == "PARAM.PFD") continue;               // written anew with the protected-file list
    EXPECT_LE(times_a.at(name) - time, 2U) << name;  // DOS times keep even seconds
  }
  // After a successful import, no per-slot ".incoming" folder and no staging folder is left
  // behind.
  EXPECT_EQ(tree(port()).count("." + slot_a + ".incoming/"), 0U);
  EXPECT_TRUE(staging_left().empty());
}

TEST_F(SaveArchives, ImportOfNewSlotsHasNoBackup) {
  // An archive with no manifest is still accepted when its slot has a PARAM.SFO. When no existing
  // slot is replaced, the report's backup is null in its JSON.
  write_archive({{slot_a + "/PARAM.SFO", sfo, t0}, {slot_a + "/DATA", "d", t0}});
  auto report = saves::import_zip(where(), archive(), t0 + 100);
  ASSERT_TRUE(report) << report.error();
  EXPECT_FALSE(report->backup);
  EXPECT_EQ(to_json(*report), Json::parse(R"({"backup":null,"slots":["QZRV41729-A"]})"));
  EXPECT_EQ(testkit::read_text(port() / slot_a / "DATA"), "d");
}

TEST_F(SaveArchives, FinderArchive) {
  // Layout as Finder writes it: a parent folder, directory entries, .DS_Store and "._" files, and
  // a __MACOSX tree. Hidden names are not imported, and nothing under __MACOSX is imported even
  // when it looks like a slot, so B never appears.
  write_archive({{"Saves/", "", t0},
                 {"Saves/QZRV41729-A/", "", t0},
                 {"Saves/QZRV41729-A/PARAM.SFO", sfo, t0},
                 {"Saves/QZRV41729-A/DATA", "d", t0},
                 {"Saves/.DS_Store", "ds", t0},
                 {"Saves/QZRV41729-A/.DS_Store", "ds", t0},
                 {"__MACOSX/Saves/QZRV41729-A/._DATA", "fork", t0},
                 {"__MACOSX/Saves/QZRV41729-B/PARAM.SFO", sfo, t0},
                 {"Saves/QZRV41729-A/._DATA", "fork", t0}});
  auto report = saves::import_zip(where(), archive(), t0 + 100);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->slots, std::vector<std::string>{slot_a});
  std::set<std::string> files = tree(port() / slot_a);
  EXPECT_TRUE(files.contains("DATA=d"));
  for (const std::string& name : files) EXPECT_FALSE(name.starts_with(".")) << name;
  EXPECT_FALSE(fs::exists(port() / slot_b));
}

TEST_F(SaveArchives, SlotsFoundUnderAnyParents) {
  // A slot is the first path part that has a slot name and directly holds a PARAM.SFO; the parents
  // before it do not matter. Files of the same slot under different parents are merged, and the
  // later entry wins, so DATA reads "second".
  write_archive({{"x/QZRV41729-A/PARAM.SFO", sfo, t0},
                 {"y/z/QZRV41729-A/DATA", "first", t0},
                 {"x/QZRV41729-A/DATA", "second", t0},
                 {"y/z/QZRV41729-A/only-here", "y", t0},
                 {"QZRV41729-C/sub/PARAM.SFO", sfo, t0},            // not directly in its folder
                 {"QZRV41729/QZRV41729-D/PARAM.SFO", sfo, t0},      // nine characters: not a slot
                 {"QZRV41729-E/QZRV41729-F/PARAM.SFO", sfo, t0}});  // the first slot name counts
  auto report = saves::import_zip(where(), archive(), t0 + 100);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->slots, (std::vector<std::string>{slot_a, "QZRV41729-D"}));
  EXPECT_EQ(testkit::read_text(port() / slot_a / "DATA"), "second");
  EXPECT_EQ(testkit::read_text(port() / slot_a / "only-here"), "y");
  EXPECT_FALSE(fs::exists(port() / "QZRV41729-C"));
  EXPECT_FALSE(fs::exists(port() / "QZRV41729-E"));
  EXPECT_FALSE(fs::exists(port() / "QZRV41729-F"));
}

TEST_F(SaveArchives, HostileNamesStayInsideTheSlot) {
  write_dated(sandbox.home() / "outside", "untouched");
  // Absolute, drive-letter and backslash names, and names with "..", ".", a colon, an embedded NUL
  // (the 19-byte string keeps it) or a 256-character part. Only the absolute and drive-letter
  // names land in the slot, as x and y; the other entries are dropped.
  write_archive({{"../QZRV41729DATA/PARAM.SFO", sfo, t0},
                 {"/abs/QZRV41729DATA/x", "abs", t0},
                 {"C:\\QZRV41729DATA\\y", "drive", t0},
                 {"QZRV41729DATA/../../x", "up", t0},
                 {"QZRV41729DATA\\..\\x", "up", t0},
                 {"QZRV41729DATA/./x", "dot", t0},
                 {"QZRV41729DATA/a:b", "colon", t0},
                 {std::string("QZRV41729DATA/nul\0x", 19), "nul", t0},
                 {"QZRV41729DATA/" + std::string(256, 'n'), "long", t0}});
  // Backup ids taken before the import, so the test can tell which backups the import made.
  std::set<std::string> backups_before;
  for (const auto& backup : saves::list_backups(where())) backups_before.insert(backup.id);
  auto report = saves::import_zip(where(), archive(), t0 + 100);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->slots, std::vector<std::string>{"QZRV41729DATA"});
  std::set<std::string> files;
  for (const std::string& name : tree(port() / "QZRV41729DATA"))
    if (!name.starts_with("PARAM.")) files.insert(name);
  EXPECT_EQ(files, (std::set<std::string>{"x=abs", "y=drive"}));
  // Besides the slot and the backups the import made, the home folder holds
  // what it held: a name that climbed out of the staging folder shows up.
  const auto in_home = [&](const fs::path& path) { return fs::relative(path, sandbox.home()).string(); };
  std::vector<std::string> made{in_home(port())};
  for (const auto& backup : saves::list_backups(where()))
    if (!backups_before.contains(backup.id)) made.push_back(in_home(where().backups / backup.id));
  // Collects every file outside the port folder and the new backups; an "=up" file among them
  // would mean a ".." name escaped the staging folder.
  std::set<std::string> rest;
  for (const std::string& name : everything()) {
    const bool in_made = std::any_of(made.begin(), made.end(),
                                     [&](const std::string& folder) { return name.starts_with(folder + "/"); });
    if (!in_made) rest.insert(name);
  }
  EXPECT_TRUE(rest.contains("outside=untouched"));
  for (const std::string& name : rest) EXPECT_EQ(name.find("=up"), std::string::npos) << name;
  EXPECT_TRUE(staging_left().empty());
}

TEST_F(SaveArchives, BadArchivesChangeNothing) {
  write_slot(slot_a, "one");
  const auto before = everything();
  // Neither member makes a slot: DATA has no PARAM.SFO beside it, and readme.txt is in no slot
  // folder. So the import refuses and nothing in the sandbox changes.
  write_archive({{"QZRV41729-A/DATA", "no parameter file", t0}, {"readme.txt", "x", t0}});
  EXPECT_EQ(import_failure(), archive().string() + ": no quORVANE 2 save in this file");
  EXPECT_EQ(everything(), before);

  testkit::write_text(archive(), "not a zip at all");
  EXPECT_EQ(import_failure(), archive().string() + ": not a zip file (or a damaged one)");
  write_archive({{"QZRV41729-A/PARAM.SFO", "ab", t0}});  // stored as it stands
  // Offset 51 is just past the 30-byte local header and the 21-byte name "QZRV41729-A/PARAM.SFO".
  // Flipping its low bit keeps the size, so the CRC check has to catch it.
  std::string damaged = testkit::read_text(archive());
  damaged[30 + 21] ^= 1;  // a byte of the stored data
  testkit::write_text(archive(), damaged);
  EXPECT_EQ(import_failure(), "QZRV41729-A/PARAM.SFO: damaged (size or CRC mismatch)");
  EXPECT_EQ(everything(), before);
}

TEST_F(SaveArchives, AFailurePartWayKeepsWhatWasDone) {
  // Fail each file operation of the import in turn: slots are swapped whole and
  // in order, and no staging or swap folder is ever left behind.
  bool first_only = false;
  // Moves the failure point forward one operation per pass. Each pass rebuilds the home folder
  // with old A and B slots and the same archive, so every failure point starts from the same
  // state.
  for (unsigned n = 1;; ++n) {
    fs::remove_all(sandbox.home());
    fs::create_directories(sandbox.home());
    write_slot(slot_a, "old");
    write_slot(slot_b, "old");
    write_archive({{slot_a + "/PARAM.SFO", sfo, t0},
                   {slot_a + "/DATA", "A new", t0},
                   {slot_b + "/PARAM.SFO", sfo, t0},
                   {slot_b + "/DATA", "B new", t0}});
    saves::file_ops::fail_at(n);
    auto report = saves::import_zip(where(), archive(), t0 + 100);
    // The number of operations this import tried; when it is below n, the failure point was never
    // reached, which ends the loop.
    unsigned attempted = saves::file_ops::count();
    saves::file_ops::fail_at(0);

    std::string a = testkit::read_text(port() / slot_a / "DATA"), b = testkit::read_text(port() / slot_b / "DATA");
    EXPECT_TRUE(a == "A new" || a == "QZRV41729-A old") << n << ": " << a;
    EXPECT_TRUE(b == "B new" || b == "QZRV41729-B old") << n << ": " << b;
    // Slots are swapped in archive order, so B can only be new if A already is.
    if (b == "B new") {
      EXPECT_EQ(a, "A new") << n;
    }
    // A failed last removal of the old content leaves it beside the replaced slot
    // (aside, or renamed out of sight), as the swap allows.
    auto left_aside = [&](const std::string& name, const std::string& slot) {
      // The old content moved aside, or renamed again for deletion; this is accepted only for a
      // slot that already holds the new content.
      return name.starts_with("." + slot + ".previous") || name.starts_with(".." + slot + ".previous.deleting");
    };
    for (const std::string& name : tree(port())) {
      bool kept_old = (left_aside(name, slot_a) && a == "A new") || (left_aside(name, slot_b) && b == "B new");
      EXPECT_TRUE(!name.starts_with(".") || kept_old) << n << ": " << name;
    }
    // A failed import still removes its staging folder. first_only records that some failure point
    // landed between A's swap and B's.
    if (!report) {
      EXPECT_TRUE(staging_left().empty()) << n << ": " << report.error();
      first_only |= a == "A new" && b == "QZRV41729-B old";
    }
    if (attempted < n) {  // nothing failed: the import ran through
      ASSERT_TRUE(report) << report.error();
      EXPECT_EQ(a, "A new");
      EXPECT_EQ(b, "B new");
      break;
    }
  }
  EXPECT_TRUE(first_only) << "no failure fell into the second slot's swap";
}

// Runs the saves commands through a headless App, with its own AppState so a test can record a
// running game.
class SaveArchiveCommands : public SaveArchives {
 protected:
  shell::HeadlessShell shell;
  core::AppState state;
  core::Runtime runtime{1, 1};
  core::App app{shell, state, runtime};
  const std::vector<core::Command> rows = saves::commands();

  // Finds the command by name in the saves command table and checks that it runs as a task before
  // calling it; an unknown name fails the test and returns an error.
  core::Result call(std::string_view name, const Json& args) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const core::Command& c) { return c.name == name; });
    EXPECT_NE(row, rows.end()) << name;
    if (row == rows.end()) return std::unexpected(std::string("no such command"));
    EXPECT_EQ(row->runs, core::Runs::task) << name;
    return row->run(core::Args(name, args), app);
  }
  // Returns the error text, or the JSON answer wrapped in "(answered ...)", so an unexpected
  // success still shows up in a string comparison.
  std::string failure(std::string_view name, const Json& args) {
    auto result = call(name, args);
    return result ? "(answered " + result->dump() + ")" : result.error();
  }
};

TEST_F(SaveArchiveCommands, ExportPaths) {
  write_slot(slot_a, "one");
  // ".zip" is added unless the name already ends in it (in any case), and a bare ".zip" gets
  // another one. The spaces and newline around dest are trimmed, and the answer is the final path.
  const std::pair<std::string, std::string> cases[] = {
      {"saves", "saves.zip"}, {"saves.ZIP", "saves.ZIP"}, {"saves.zip.bak", "saves.zip.bak.zip"}, {".zip", ".zip.zip"}};
  for (const auto& [given, written] : cases) {
    fs::path dest = sandbox.root() / given;
    auto answer = call("saves_export_zip", {{"slots", nullptr}, {"dest", "  " + dest.string() + "\n"}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, Json((sandbox.root() / written).string()));
    EXPECT_TRUE(fs::is_regular_file(sandbox.root() / written)) << written;
  }
}

// A link planted at the archive's temporary name (in a folder other accounts
// can write, such as /Users/Shared) is never written through.
TEST_F(SaveArchiveCommands, ExportWritesNothingThroughALinkAtItsTemporaryName) {
  write_slot(slot_a, "one");
  const fs::path victim = sandbox.root() / "victim";
  testkit::write_text(victim, "precious");
  // The link sits at the name zipfile::partial_path gives for the archive. After the export the
  // victim is unchanged, the archive is a regular file, and that name no longer exists.
  fs::create_symlink(victim, zipfile::partial_path(archive()));

  auto exported = call("saves_export_zip", {{"slots", nullptr}, {"dest", archive().string()}});
  ASSERT_TRUE(exported) << exported.error();
  EXPECT_EQ(testkit::read_text(victim), "precious");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(archive())));
  auto members = zipfile::read(archive(), zipfile::save_import_limits);
  ASSERT_TRUE(members) << members.error();
  EXPECT_EQ(members->size(), 5U);  // the manifest and the slot's four files
  EXPECT_FALSE(fs::exists(fs::symlink_status(zipfile::partial_path(archive()))));
}

TEST_F(SaveArchiveCommands, Refusals) {
  // With a game pid recorded both commands refuse, but an empty dest is reported before that
  // check.
  state.game_pid.set(1234);
  EXPECT_EQ(failure("saves_export_zip", {{"slots", nullptr}, {"dest", " \t "}}), "no file chosen");
  EXPECT_EQ(failure("saves_export_zip", {{"slots", nullptr}, {"dest", archive().string()}}),
            "the game is running: close it before changing saves");
  EXPECT_EQ(failure("saves_import_zip", {{"path", archive().string()}}),
            "the game is running: close it before changing saves");
  state.game_pid.set(std::nullopt);

  // After the game check, the export refuses in this order: no slots at all, an empty list, a name
  // that is not a slot folder (quoted with its newline escaped), then a valid name with no folder.
  // None of these leaves an archive behind.
  const Json all = {{"slots", nullptr}, {"dest", archive().string()}};
  EXPECT_EQ(failure("saves_export_zip", all), "no save to export");
  write_slot(slot_a, "one");
  EXPECT_EQ(failure("saves_export_zip", {{"slots", Json::array()}, {"dest", archive().string()}}), "no save to export");
  EXPECT_EQ(failure("saves_export_zip", {{"slots", {"QZRV41729\n"}}, {"dest", archive().string()}}),
            "\"QZRV41729\\n\": not an quORVANE 2 save folder");
  EXPECT_EQ(failure("saves_export_zip", {{"slots", {slot_b}}, {"dest", archive().string()}}),
            slot_b + ": no save there");
  EXPECT_FALSE(fs::exists(archive()));

  // A path of spaces is trimmed to empty, so the error starts with ": ".
  EXPECT_EQ(failure("saves_import_zip", {{"path", " "}}), ": No such file or directory");
  EXPECT_EQ(failure("saves_import_zip", {{"path", archive().string()}}),
            archive().string() + ": No such file or directory");

  // A name given twice is exported twice; the import answers the report.
  auto exported = call("saves_export_zip", {{"slots", {slot_a, slot_a}}, {"dest", archive().string()}});
  ASSERT_TRUE(exported) << exported.error();
  auto members = zipfile::read(archive(), zipfile::save_import_limits);
  ASSERT_TRUE(members);
  // Slot A asked for twice gives the manifest plus A's four files twice, nine members; the import
  // still reports A only once.
  EXPECT_EQ(members->size(), 9U);
  auto imported = call("saves_import_zip", {{"path", " " + archive().string() + " "}});
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ((*imported)["slots"], Json::array({slot_a}));
  EXPECT_EQ((*imported)["backup"]["reason"], "before-zip-import");
}

}  // namespace
