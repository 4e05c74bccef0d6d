/*
 * Tests saves::restore_backup, which puts slot folders from a stored backup back into the port's
 * savedata or an emulator user's savedata. Before replacing anything it makes a "before-restore"
 * safety backup of the slots it will overwrite. It returns a report listing the restored slots and
 * that safety backup, if one was needed. The fixture makes "manual" backups through create_backup
 * at fixed times and reads files back through the Locations from default settings. The cases cover
 * one slot against a whole backup, trophies, a failure partway in the stored slot order, emulator
 * backups, slots that are gone, and refused requests that must leave the sandbox unchanged.
 */
#include "saves/restore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/settings.h"
#include "saves/backup.h"
#include "saves/file_ops.h"
#include "save_files.h"
#include "testkit.h"
#include "tree_contents.h"

namespace {

namespace fs = std::filesystem;
using saves::Side;
using saves_test::t0;
using saves_test::tree;
using saves_test::write;

// Two slots, so a one-slot restore can be seen leaving the other alone.
const std::string slot_a = "QZRV41729-A";
const std::string slot_b = "QZRV41729-B";

class Restore : public testkit::SandboxTest {
 protected:
  void TearDown() override { saves::file_ops::fail_at(0); }

  saves::Locations where() { return saves::save_locations(core::Settings::defaults()); }
  fs::path port() { return where().port_savedata(); }
  fs::path trophies() { return where().port_trophies(); }

  // The version tag goes into every file, so each read shows which write it came from: "a old", "b
  // new", "t new" and so on.
  void write_port(std::string_view version) {
    write(port() / slot_a / "STATE", std::string("a ") + std::string(version));
    write(port() / slot_b / "STATE", std::string("b ") + std::string(version));
    write(trophies() / "TROPUSR.DAT", std::string("t ") + std::string(version));
  }

  // made must be a success that holds a backup. On failure the EXPECT records it and an empty
  // BackupMeta is returned, so the test continues rather than dereferencing nothing.
  saves::BackupMeta backup(Side side, std::string_view user, bool with_trophies, std::uint64_t now = t0) {
    auto made = saves::create_backup(where(), side, user, std::nullopt, with_trophies, "manual", now);
    EXPECT_TRUE(made && *made);
    return made && *made ? **made : saves::BackupMeta{};
  }

  std::size_t backup_count() { return saves::list_backups(where()).size(); }
};

TEST_F(Restore, OneSlotLeavesTheOthersAndTheTrophies) {
  write_port("old");
  const auto saved = backup(Side::port, saves::port_user, true);
  write_port("new");
  write(port() / slot_a / "EXTRA", "only in the new");

  // Only slot A is replaced. EXTRA disappears from A, while B and the trophies keep "new". The
  // safety backup covers A alone, without trophies, and holds A's new state including EXTRA.
  auto report = saves::restore_backup(where(), saved.id, slot_a, t0 + 10);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(tree(port() / slot_a), (std::set<std::string>{"STATE=a old"}));
  EXPECT_EQ(testkit::read_text(port() / slot_b / "STATE"), "b new");
  EXPECT_EQ(testkit::read_text(trophies() / "TROPUSR.DAT"), "t new");
  EXPECT_EQ(report->slots, std::vector<std::string>{slot_a});
  ASSERT_TRUE(report->backup);
  EXPECT_EQ(report->backup->reason, "before-restore");
  EXPECT_EQ(report->backup->slots, std::vector<std::string>{slot_a});
  EXPECT_FALSE(report->backup->trophies);
  EXPECT_EQ(tree(where().backups / report->backup->id / "savedata" / slot_a),
            (std::set<std::string>{"STATE=a new", "EXTRA=only in the new"}));
  // The full port listing proves that no incoming or previous swap folder is left beside the
  // slots.
  EXPECT_EQ(tree(port()), (std::set<std::string>{slot_a + "/", slot_a + "/STATE=a old", slot_b + "/",
                                                 slot_b + "/STATE=b new"}));  // no swap folder left
}

// A whole port backup restores both slots and the trophies. Its safety backup therefore includes
// trophies, holding the "t new" version.
TEST_F(Restore, AWholePortBackupRestoresEverySlotThenTheTrophies) {
  write_port("old");
  const auto saved = backup(Side::port, saves::port_user, true);
  write_port("new");

  auto report = saves::restore_backup(where(), saved.id, std::nullopt, t0 + 10);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(testkit::read_text(port() / slot_a / "STATE"), "a old");
  EXPECT_EQ(testkit::read_text(port() / slot_b / "STATE"), "b old");
  EXPECT_EQ(testkit::read_text(trophies() / "TROPUSR.DAT"), "t old");
  EXPECT_EQ(report->slots, (std::vector<std::string>{slot_a, slot_b}));
  ASSERT_TRUE(report->backup);
  EXPECT_TRUE(report->backup->trophies);
  EXPECT_EQ(testkit::read_text(where().backups / report->backup->id / "trophies/TROPUSR.DAT"), "t new");
}

TEST_F(Restore, AMissingSlotFolderStopsThereInStoredOrder) {
  write_port("old");
  const auto saved = backup(Side::port, saves::port_user, true);
  write_port("new");
  // Stored order B then A, and B's copy is gone from the backup.
  auto meta = saved;
  meta.slots = {slot_b, slot_a};
  testkit::write_text(where().backups / saved.id / "backup.json", saves::backup_json_text(meta));
  fs::remove_all(where().backups / saved.id / "savedata" / slot_b);
  fs::remove_all(port() / slot_a);

  auto failed = saves::restore_backup(where(), saved.id, std::nullopt, t0 + 10);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            (where().backups / saved.id / "savedata" / slot_b).string() + ": No such file or directory");
  EXPECT_EQ(testkit::read_text(port() / slot_b / "STATE"), "b new");
  EXPECT_FALSE(fs::exists(port() / slot_a));
  EXPECT_EQ(testkit::read_text(trophies() / "TROPUSR.DAT"), "t new");
  // The safety backup is made before the failure and is kept, so two backups exist.
  EXPECT_EQ(backup_count(), 2u);  // the safety backup stays

  // With A first, A is restored before B fails.
  meta.slots = {slot_a, slot_b};
  testkit::write_text(where().backups / saved.id / "backup.json", saves::backup_json_text(meta));
  ASSERT_FALSE(saves::restore_backup(where(), saved.id, std::nullopt, t0 + 20));
  EXPECT_EQ(testkit::read_text(port() / slot_a / "STATE"), "a old");
  EXPECT_EQ(testkit::read_text(trophies() / "TROPUSR.DAT"), "t new");
}

// For an emulator backup, trophies are never restored, even when the record says true and a
// trophies folder exists in the backup. The safety backup names the rpcs3 side and user 00000002
// and holds no trophies.
TEST_F(Restore, AnEmulatorBackupNeverRestoresTrophies) {
  const fs::path user_saves = where().rpcs3_savedata("00000002");
  write(user_saves / slot_a / "STATE", "emu old");
  write(trophies() / "TROPUSR.DAT", "t now");
  const auto saved = backup(Side::rpcs3, "00000002", true);
  // Even a record claiming trophy state, with such a folder, leaves it alone.
  auto meta = saved;
  meta.trophies = true;
  testkit::write_text(where().backups / saved.id / "backup.json", saves::backup_json_text(meta));
  write(where().backups / saved.id / "trophies/TROPUSR.DAT", "t backed up");
  write(user_saves / slot_a / "STATE", "emu new");

  auto report = saves::restore_backup(where(), saved.id, std::nullopt, t0 + 10);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(testkit::read_text(user_saves / slot_a / "STATE"), "emu old");
  EXPECT_EQ(testkit::read_text(trophies() / "TROPUSR.DAT"), "t now");
  ASSERT_TRUE(report->backup);
  EXPECT_EQ(report->backup->source, Side::rpcs3);
  EXPECT_EQ(report->backup->user, "00000002");
  EXPECT_FALSE(report->backup->trophies);
}

TEST_F(Restore, SlotsThatAreGoneNowNeedNoSafetyBackup) {
  write_port("old");
  const auto saved = backup(Side::port, saves::port_user, false);
  // With the whole port folder gone there is nothing to protect, so the report carries no safety
  // backup and both slots are still restored.
  fs::remove_all(port());
  auto report = saves::restore_backup(where(), saved.id, std::nullopt, t0 + 10);
  ASSERT_TRUE(report) << report.error();
  EXPECT_FALSE(report->backup);
  EXPECT_EQ(report->slots, (std::vector<std::string>{slot_a, slot_b}));
  EXPECT_EQ(testkit::read_text(port() / slot_b / "STATE"), "b old");
}

TEST_F(Restore, BadRequestsChangeNothing) {
  write_port("old");
  const auto port_backup = backup(Side::port, saves::port_user, true);
  write(where().rpcs3_savedata("00000002") / slot_a / "STATE", "emu");
  const auto emu_backup = backup(Side::rpcs3, "00000002", false, t0 + 1);
  // Removing the user's folder after the backup leaves the emulator backup with no place to
  // restore into.
  fs::remove_all(where().rpcs3_homes / "00000002");
  write_port("new");

  struct Case {
    std::string id;
    std::optional<std::string> slot;
    std::string error;
  };
  // The cases are: an unknown slot, slot names that differ only in case, a backup folder that does
  // not exist, an id containing path parts, and a missing emulator user.
  const Case cases[] = {
      {port_backup.id, "QZRV41729-Z", "QZRV41729-Z: not in backup " + port_backup.id},
      {port_backup.id, "qzrv41729-a", "qzrv41729-a: not in backup " + port_backup.id},
      {"20990101-000000-port-manual", std::nullopt,
       (where().backups / "20990101-000000-port-manual").string() + ": No such file or directory"},
      {"../x", std::nullopt, "\"../x\": not a backup"},
      {emu_backup.id, std::nullopt, "RPCS3 user 00000002 not found"},
  };
  // The whole sandbox tree is compared after every refusal, so not even a safety backup may be
  // created.
  const auto before = tree(sandbox.root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto failed = saves::restore_backup(where(), c.id, c.slot, t0 + 10);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), c.error);
    EXPECT_EQ(tree(sandbox.root()), before);
  }
}

}  // namespace
