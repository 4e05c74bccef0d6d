/*
 * Tests save backups: their ids, making them from the port's or RPCS3's save folders, listing and
 * reading their backup.json records, deleting backups and slots, and before-play backups with
 * pruning. A backup is staged in a hidden ".<id>.partial" folder. A deletion first moves its
 * target to a hidden ".deleting" name. Many tests use file_ops::fail_at(n) to make the nth file
 * operation fail, after a clean run has counted the operations with file_ops::count(), and then
 * check that nothing half-made is listed or visible.
 */
#include "saves/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/settings.h"
#include "saves/copy.h"
#include "saves/file_ops.h"
#include "sfo/sfo.h"
#include "fixtures.h"
#include "save_files.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using saves::Side;
using saves_test::t0;
using saves_test::write;

// t0 (1700000000) formatted as a UTC date and time, which starts every id made at t0.
const std::string base_id = "20231114-221320";

std::vector<std::string> ids(const std::vector<saves::BackupMeta>& backups) {
  std::vector<std::string> out;
  for (const auto& backup : backups) out.push_back(backup.id);
  return out;
}

// Every name in a folder, hidden ones included.
std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  // increment(ec) stops on an error instead of throwing, so a missing folder gives an empty set.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

class Backups : public testkit::SandboxTest {
 protected:
  void TearDown() override { saves::file_ops::fail_at(0); }

  saves::Locations where() { return saves::save_locations(core::Settings::defaults()); }
  fs::path port() { return where().port_savedata(); }
  fs::path rpcs3(std::string_view user) { return where().rpcs3_savedata(user); }
  fs::path backups() { return where().backups; }

  // For tests that expect a backup: it fails the test on an error or when nothing was copied (an
  // empty inner optional), and then returns a default record so the test can go on.
  saves::BackupMeta make(Side side, std::string_view user, std::optional<std::vector<std::string>> slots, bool trophies,
                         std::string_view reason, std::uint64_t now) {
    auto made = saves::create_backup(where(), side, user, slots, trophies, reason, now);
    EXPECT_TRUE(made) << made.error();
    EXPECT_TRUE(made && *made);
    return made && *made ? **made : saves::BackupMeta{};
  }
};

TEST(BackupIds, DateTimeSideAndReason) {
  // 0 is 1970-01-01 and 951782400 is the leap day 2000-02-29. Ids of up to 128 characters are
  // valid; an empty id, a 129-character id and a dotted staging name are not.
  EXPECT_EQ(saves::backup_id(0, Side::port, "manual"), "19700101-000000-port-manual");
  EXPECT_EQ(saves::backup_id(t0, Side::rpcs3, "before-delete"), base_id + "-rpcs3-before-delete");
  EXPECT_EQ(saves::backup_id(951'782'400, Side::port, "x"), "20000229-000000-port-x");  // a leap day
  EXPECT_TRUE(saves::valid_backup_id(std::string(128, 'a')));
  EXPECT_FALSE(saves::valid_backup_id(std::string(129, 'a')));
  EXPECT_FALSE(saves::valid_backup_id(".x.partial"));
  EXPECT_FALSE(saves::valid_backup_id(""));
}

TEST_F(Backups, ManualBackupCopiesSlotsWithLabelsAndTrophies) {
  write(port() / "QZRV41729-A/PARAM.SFO", testkit::write_sfo({{"SUB_TITLE", ""}, {"TITLE", "Title A"}}));
  write(port() / "QZRV41729-A/STATE", "state-a");
  write(port() / "QZRV41729-B/DATA", "no parameter file");
  write(port() / "NOTASLOT/DATA", "ignored");
  write(where().port_trophies() / "TROPUSR.DAT", "trophy");
  saves::set_mtime(port() / "QZRV41729-A/STATE", 12345);

  // The user passed in is not kept for a port backup; the record says "00000001". Every folder
  // with a slot name is copied whether or not it has a PARAM.SFO, NOTASLOT is skipped, and a slot
  // with no SFO gets an empty label.
  const auto all = make(Side::port, "99999999", std::nullopt, true, "manual", t0);
  EXPECT_EQ(all.id, base_id + "-port-manual");
  EXPECT_EQ(all.user, "00000001");
  EXPECT_EQ(all.slots, (std::vector<std::string>{"QZRV41729-A", "QZRV41729-B"}));
  EXPECT_TRUE(all.trophies);
  EXPECT_EQ(all.labels, (std::map<std::string, std::string>{{"QZRV41729-A", "Title A"}, {"QZRV41729-B", ""}}));
  const fs::path folder = backups() / all.id;
  EXPECT_EQ(testkit::read_text(folder / "savedata/QZRV41729-A/STATE"), "state-a");
  // The copy keeps the source file's modification time.
  EXPECT_EQ(saves::mtime(folder / "savedata/QZRV41729-A/STATE"), 12345u);
  EXPECT_EQ(testkit::read_text(folder / "trophies/TROPUSR.DAT"), "trophy");
  EXPECT_FALSE(fs::exists(folder / "savedata/NOTASLOT"));
  // size is the sum of the copied bytes: the SFO, "state-a" (7), "no parameter file" (17) and the
  // trophy file "trophy" (6).
  EXPECT_EQ(all.size, fs::file_size(port() / "QZRV41729-A/PARAM.SFO") + 7 + 17 + 6);

  // backup.json, pretty, in the record's key order.
  EXPECT_EQ(testkit::read_text(folder / "backup.json"),
            "{\n  \"id\": \"" + all.id +
                "\",\n  \"created\": 1700000000,\n  \"reason\": \"manual\",\n"
                "  \"source\": \"port\",\n  \"user\": \"00000001\",\n  \"slots\": [\n    \"QZRV41729-A\",\n"
                "    \"QZRV41729-B\"\n  ],\n  \"trophies\": true,\n  \"size\": " +
                std::to_string(all.size) +
                ",\n  \"labels\": {\n    \"QZRV41729-A\": \"Title A\",\n    \"QZRV41729-B\": \"\"\n  }\n}");

  // One named slot never takes the trophies; the same second numbers the ids on.
  const auto one = make(Side::port, "00000001", std::vector<std::string>{"QZRV41729-B"}, false, "manual", t0);
  EXPECT_EQ(one.id, base_id + "-port-manual-2");
  EXPECT_FALSE(one.trophies);
  EXPECT_FALSE(fs::exists(backups() / one.id / "trophies"));
  // The suffix keeps counting past the existing ids.
  EXPECT_EQ(make(Side::port, "00000001", std::vector<std::string>{"QZRV41729-B"}, false, "manual", t0).id,
            base_id + "-port-manual-3");
}

TEST_F(Backups, NothingToCopyCreatesNothing) {
  // An empty trophies folder and a named slot that does not exist both count as nothing to copy.
  // The call succeeds with no record and does not even create the backups folder.
  fs::create_directories(where().port_trophies() / "empty-folder");
  auto made = saves::create_backup(where(), Side::port, "00000001", std::nullopt, true, "manual", t0);
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, std::nullopt);
  made = saves::create_backup(where(), Side::port, "00000001", std::vector<std::string>{"QZRV41729-GONE"}, false,
                              "manual", t0);
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, std::nullopt);
  EXPECT_FALSE(fs::exists(backups()));

  // Names are checked before anything is copied, so one invalid name fails the whole call and is
  // quoted in the message.
  made = saves::create_backup(where(), Side::port, "00000001", std::vector<std::string>{"QZRV41729-A", "../x"}, false,
                              "manual", t0);
  EXPECT_EQ(made.error(), "\"../x\": not an quORVANE 2 save folder");
  // On the RPCS3 side the user name is checked too, and "1" is not accepted as a user folder.
  made = saves::create_backup(where(), Side::rpcs3, "1", std::nullopt, false, "manual", t0);
  EXPECT_EQ(made.error(), "\"1\": not an RPCS3 user folder");
}

TEST_F(Backups, EmulatorBackupsKeepTheUserAndNeverTheTrophies) {
  write(rpcs3("00000002") / "QZRV41729-A/PARAM.SFO", testkit::write_sfo({{"SUB_TITLE", "Sub"}, {"TITLE", "T"}}));
  write(where().port_trophies() / "TROPUSR.DAT", "trophy");
  // Trophies are left out even though they were asked for and exist. The label is "Sub" here,
  // while the port test got "Title A" from TITLE because its SUB_TITLE was empty.
  const auto made = make(Side::rpcs3, "00000002", std::nullopt, true, "manual", t0);
  EXPECT_EQ(made.id, base_id + "-rpcs3-manual");
  EXPECT_EQ(made.user, "00000002");
  EXPECT_EQ(made.source, Side::rpcs3);
  EXPECT_FALSE(made.trophies);
  EXPECT_EQ(made.labels.at("QZRV41729-A"), "Sub");
}

TEST_F(Backups, ListSkipsWhatIsNotABackupAndSortsNewestFirst) {
  EXPECT_TRUE(saves::list_backups(where()).empty());
  // Folders with a dot in the name, with over 128 characters, with a repeated key, a wrong type,
  // an unknown source, broken JSON or no record are not listed. Missing fields take defaults, and
  // the record's own id is replaced by the folder name.
  write(backups() / "b/backup.json", R"({"created": 5, "reason": "manual"})");
  write(backups() / "a/backup.json", R"({"created": 5})");
  write(backups() / "c/backup.json", R"({"created": 9, "id": "ignored", "extra": [1]})");
  write(backups() / "only/backup.json", R"({"created": 1})");
  write(backups() / "has.dot/backup.json", R"({"created": 1})");
  write(backups() / ".x.partial/backup.json", R"({"created": 1})");
  write(backups() / (std::string(129, 'l') + "/backup.json"), R"({"created": 1})");
  write(backups() / "twice/backup.json", R"({"created": 1, "created": 2})");
  write(backups() / "wrong-type/backup.json", R"({"created": "1"})");
  write(backups() / "bad-side/backup.json", R"({"source": "disc"})");
  write(backups() / "broken/backup.json", "{");
  fs::create_directories(backups() / "empty");

  // Newest created first; b and a share the same time, and b comes first.
  const auto listed = saves::list_backups(where());
  EXPECT_EQ(ids(listed), (std::vector<std::string>{"c", "b", "a", "only"}));
  const auto& only = listed.back();
  EXPECT_EQ(only.reason, "");
  EXPECT_EQ(only.source, Side::port);
  EXPECT_TRUE(only.slots.empty());
  EXPECT_EQ(
      saves::to_json(only).dump(),
      R"({"id":"only","created":1,"reason":"","source":"port","user":"","slots":[],"trophies":false,"size":0,"labels":{}})");

  // A name that is not a valid id is refused before the disk is touched. "empty" has no record, so
  // it fails as a missing file. "twice" has an unreadable record, so it is refused and kept.
  EXPECT_EQ(saves::delete_backup(where(), "has.dot").error(), "\"has.dot\": not a backup");
  EXPECT_EQ(saves::delete_backup(where(), "empty").error(),
            (backups() / "empty").string() + ": No such file or directory");
  EXPECT_TRUE(saves::delete_backup(where(), "twice").error().starts_with((backups() / "twice").string() + ": "));
  EXPECT_TRUE(fs::exists(backups() / "twice"));
  ASSERT_TRUE(saves::delete_backup(where(), "b"));
  EXPECT_FALSE(fs::exists(backups() / "b"));
}

TEST_F(Backups, OnlyTheRecordsOwnKeysMayNotRepeat) {
  // Unknown keys may repeat, even inside nested values, and the record is still listed. A repeated
  // record key or label, or a NUL byte, makes the record unreadable.
  write(backups() / "extra/backup.json", R"({"created": 4, "extra": 1, "extra": {"a": [], "a": 2}})");
  write(backups() / "twice/backup.json", "{\n  \"id\": \"x\",\n  \"id\": \"y\"\n}");
  write(backups() / "label-twice/backup.json", R"({"labels": {"QZRV41729-A": "a", "QZRV41729-A": "b"}})");
  write(backups() / "nul/backup.json", std::string("{\"created\": 4}\0garbage", 22));
  EXPECT_EQ(ids(saves::list_backups(where())), std::vector<std::string>{"extra"});

  // The parse error gives the position of the repeat, with "labels: " in front when the repeat is
  // inside the labels object.
  EXPECT_EQ(saves::backup_dir(backups(), "twice").error(),
            (backups() / "twice").string() + ": duplicate field `id` at line 3 column 6");
  EXPECT_EQ(saves::backup_dir(backups(), "label-twice").error(),
            (backups() / "label-twice").string() + ": labels: duplicate field `QZRV41729-A` at line 1 column 45");
  // "{\"created\": 4}" is 14 bytes, so the NUL is at column 15.
  EXPECT_EQ(saves::backup_dir(backups(), "nul").error(),
            (backups() / "nul").string() + ": NUL byte at line 1 column 15");
}

TEST_F(Backups, BackupDirChecksTheRecordedSlots) {
  // Recorded slot names are checked when the record is read, and one invalid name refuses the
  // whole record.
  write(backups() / "x/backup.json", R"({"slots": ["QZRV41729-A", "../../etc"]})");
  EXPECT_EQ(saves::backup_dir(backups(), "x").error(), "\"../../etc\": not an quORVANE 2 save folder");
  write(backups() / "y/backup.json", R"({"id": "other", "slots": ["QZRV41729-A"]})");
  // The record's id "other" gives way to the folder name, as in the list.
  const auto found = saves::backup_dir(backups(), "y");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, backups() / "y");
  EXPECT_EQ(found->second.id, "y");
}

TEST_F(Backups, DeleteSlotBacksUpFirst) {
  // A missing slot and an invalid name both fail before any backup is made, so no backups folder
  // appears.
  EXPECT_EQ(saves::delete_slot(where(), Side::port, "00000001", "QZRV41729-A", t0).error(),
            (port() / "QZRV41729-A").string() + ": no save there");
  EXPECT_EQ(saves::delete_slot(where(), Side::port, "00000001", "bad", t0).error(),
            "\"bad\": not an quORVANE 2 save folder");
  EXPECT_FALSE(fs::exists(backups()));

  write(port() / "QZRV41729-A/STATE", "s");
  write(sandbox.root() / "outside/precious", "keep me");
  // A link inside the slot to a folder outside it: the slot goes, the link with it, and the linked
  // files stay.
  fs::create_directory_symlink(sandbox.root() / "outside", port() / "QZRV41729-A/link");
  const auto deleted = saves::delete_slot(where(), Side::port, "00000001", "QZRV41729-A", t0);
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(deleted->reason, "before-delete");
  EXPECT_EQ(deleted->slots, std::vector<std::string>{"QZRV41729-A"});
  EXPECT_FALSE(fs::exists(fs::symlink_status(port() / "QZRV41729-A")));
  EXPECT_EQ(testkit::read_text(backups() / deleted->id / "savedata/QZRV41729-A/STATE"), "s");
  EXPECT_EQ(testkit::read_text(sandbox.root() / "outside/precious"), "keep me");
}

TEST_F(Backups, DeletingALinkedSlotRemovesOnlyTheLink) {
  write(sandbox.root() / "outside/QZRV41729-L/STATE", "s");
  fs::create_directories(port());
  fs::create_directory_symlink(sandbox.root() / "outside/QZRV41729-L", port() / "QZRV41729-L");
  ASSERT_TRUE(saves::delete_slot(where(), Side::port, "00000001", "QZRV41729-L", t0));
  EXPECT_FALSE(fs::exists(fs::symlink_status(port() / "QZRV41729-L")));
  EXPECT_EQ(testkit::read_text(sandbox.root() / "outside/QZRV41729-L/STATE"), "s");
}

TEST_F(Backups, AFailureAtAnyStepLeavesNoVisibleBackup) {
  write(port() / "QZRV41729-A/STATE", "a");
  write(port() / "QZRV41729-A/sub/DATA", "data");
  write(port() / "QZRV41729-B/STATE", "b");
  write(where().port_trophies() / "TROPUSR.DAT", "t");
  // An earlier backup that has to stay the only listed one whatever fails later.
  const auto earlier = make(Side::port, "00000001", std::nullopt, true, "manual", t0 - 100);
  const auto before_entries = entries(backups());

  // A clean run counts the operations; then each one fails in turn.
  saves::file_ops::fail_at(0);
  // The clean run's count is the number of file operations a whole backup takes. Its backup is
  // then deleted, so every failing run starts from the same backups folder.
  const auto clean = make(Side::port, "00000001", std::nullopt, true, "manual", t0);
  const unsigned steps = saves::file_ops::count();
  ASSERT_GE(steps, 8u);
  ASSERT_TRUE(saves::delete_backup(where(), clean.id));

  unsigned failures = 0;
  // Every step's failure must fail the call, leave only the earlier backup listed, and leave the
  // slot's files in place.
  for (unsigned n = 1; n <= steps; ++n) {
    saves::file_ops::fail_at(n);
    const auto made = saves::create_backup(where(), Side::port, "00000001", std::nullopt, true, "manual", t0);
    saves::file_ops::fail_at(0);
    ASSERT_FALSE(made) << "step " << n;
    ++failures;
    EXPECT_EQ(ids(saves::list_backups(where())), std::vector<std::string>{earlier.id}) << "step " << n;
    // The only new name allowed in the backups folder is the staging folder of the id being made.
    for (const std::string& name : entries(backups())) {
      EXPECT_TRUE(before_entries.contains(name) || name == "." + base_id + "-port-manual.partial")
          << "step " << n << ": " << name;
    }
    EXPECT_EQ(testkit::read_text(port() / "QZRV41729-A/sub/DATA"), "data");
  }
  EXPECT_EQ(failures, steps);
}

TEST_F(Backups, LeftoverStagingFolderIsClearedOrNothingIsMade) {
  write(port() / "QZRV41729-A/STATE", "a");
  // An earlier backup with the same id stopped half way.
  const fs::path leftover = backups() / ("." + base_id + "-port-manual.partial");
  // A stale staging folder with the same id the next backup will use.
  write(leftover / "savedata/QZRV41729-OLD/STATE", "stale");

  // When it cannot be removed, no backup is made around it (the second step:
  // the backups folder is made first).
  saves::file_ops::fail_at(2);
  // With fail_at(2), the second operation (removing the stale staging folder) fails, and the
  // failure is reported as an input/output error on that path.
  const auto failed = saves::create_backup(where(), Side::port, "00000001", std::nullopt, false, "manual", t0);
  saves::file_ops::fail_at(0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), leftover.string() + ": Input/output error");
  EXPECT_TRUE(saves::list_backups(where()).empty());

  const auto made = make(Side::port, "00000001", std::nullopt, false, "manual", t0);
  // The new backup holds only slot A, so the stale folder was cleared and not merged, and nothing
  // else is left in the backups folder.
  EXPECT_EQ(entries(backups() / made.id / "savedata"), std::set<std::string>{"QZRV41729-A"});
  EXPECT_EQ(entries(backups()), std::set<std::string>{made.id});
}

TEST_F(Backups, AFailedSlotDeletionKeepsTheSlot) {
  write(port() / "QZRV41729-A/STATE", "a");
  saves::file_ops::fail_at(0);
  {
    // The count comes from a deletion whose backup goes to a separate probe folder; the slot is
    // written again afterwards because that deletion removed it.
    auto probe = saves::Locations{where()};
    probe.backups = sandbox.root() / "probe";
    ASSERT_TRUE(saves::delete_slot(probe, Side::port, "00000001", "QZRV41729-A", t0));
  }
  const unsigned steps = saves::file_ops::count();
  write(port() / "QZRV41729-A/STATE", "a");

  // A failure before the last step either leaves the slot with its content, or the call still
  // succeeds. In that case the slot is written again for the next pass, each at a new time so each
  // pass gets its own backup id.
  for (unsigned n = 1; n < steps; ++n) {
    saves::file_ops::fail_at(n);
    const auto deleted = saves::delete_slot(where(), Side::port, "00000001", "QZRV41729-A", t0 + n);
    saves::file_ops::fail_at(0);
    if (deleted) {
      write(port() / "QZRV41729-A/STATE", "a");
      continue;
    }
    EXPECT_EQ(testkit::read_text(port() / "QZRV41729-A/STATE"), "a") << "step " << n;
  }
  // The last step is the removal, after the slot was moved out of sight: its
  // backup stays and the slot no longer shows.
  saves::file_ops::fail_at(steps);
  const auto failed = saves::delete_slot(where(), Side::port, "00000001", "QZRV41729-A", t0 + 1000);
  saves::file_ops::fail_at(0);
  EXPECT_EQ(failed.error(), (port() / "QZRV41729-A").string() + ": Input/output error");
  // The slot now exists only under the hidden ".QZRV41729-A.deleting" name, and the backup made
  // before it is listed.
  EXPECT_EQ(entries(port()), std::set<std::string>{".QZRV41729-A.deleting"});
  EXPECT_EQ(saves::list_backups(where()).front().reason, "before-delete");

  // The next deletion of that name clears the leftover.
  write(port() / "QZRV41729-A/STATE", "b");
  ASSERT_TRUE(saves::delete_slot(where(), Side::port, "00000001", "QZRV41729-A", t0 + 2000));
  EXPECT_EQ(entries(port()), std::set<std::string>{});
}

// Root may delete anything, so the deletion runs as nobody, the backups' owner.
// A removal that stops half-way (here at a folder it may not change) never
// leaves a listed backup with files missing.
TEST_F(Backups, ADeletionCutShortLeavesNoBrokenBackupListed) {
  write(port() / "QZRV41729-A/STATE", "a");
  const auto made = make(Side::port, "00000001", std::nullopt, false, "manual", t0);
  // The deletion renames the backup to ".<id>.deleting" first, which is why nothing is listed when
  // the removal stops; the last line makes that folder writable again so it can be cleaned up.
  sandbox.give_to_unprivileged(backups());
  // Its files can go but not the names in the backup folder itself.
  fs::permissions(backups() / made.id, fs::perms(0555));
  const std::string seen = sandbox.unprivileged([&] {
    const auto deleted = saves::delete_backup(where(), made.id);
    const std::string listed = std::to_string(saves::list_backups(where()).size()) + " listed";
    return (deleted ? std::string("deleted") : deleted.error()) + "; " + listed;
  });
  EXPECT_EQ(seen, (backups() / made.id).string() + ": Permission denied; 0 listed");
  fs::permissions(backups() / ("." + made.id + ".deleting"), fs::perms(0755));
}

// Counts the file operations of one slot deletion, made on a copy of the slot
// with its own backups folder so nothing of the real one changes.
unsigned deletion_steps(const saves::Locations& where, const fs::path& scratch) {
  saves::Locations probe = where;
  probe.gamedata = scratch / "gamedata";
  probe.backups = scratch / "backups";
  EXPECT_TRUE(saves::copy_tree(where.port_savedata(), probe.port_savedata()));
  // Resets the failure point just before the deletion, so the count read afterwards covers only
  // that deletion.
  saves::file_ops::fail_at(0);
  EXPECT_TRUE(saves::delete_slot(probe, Side::port, "00000001", "QZRV41729-A", t0));
  return saves::file_ops::count();
}

// The safety backup is flushed to the disk before the slot goes: when the
// flush fails the slot stays.
TEST_F(Backups, TheSafetyBackupReachesTheDiskBeforeTheSlotGoes) {
  write(port() / "QZRV41729-A/STATE", "a");
  write(port() / "QZRV41729-A/sub/DATA", "d");
  const unsigned steps = deletion_steps(where(), sandbox.root() / "probe");

  // The last three steps clear a leftover, move the slot out of sight and remove it.
  saves::file_ops::fail_at(steps - 3);
  const auto failed = saves::delete_slot(where(), Side::port, "00000001", "QZRV41729-A", t0);
  saves::file_ops::fail_at(0);
  const auto listed = saves::list_backups(where());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].reason, "before-delete");
  // So the fourth-from-last step is the flush of the safety backup. It fails on the backup's
  // folder, the backup stays listed, and the slot keeps its files.
  EXPECT_EQ(failed.error(), (backups() / listed[0].id).string() + ": Input/output error");
  EXPECT_EQ(testkit::read_text(port() / "QZRV41729-A/sub/DATA"), "d");
}

// A folder of the slot whose listing breaks off fails the safety backup, so
// the slot is never removed behind a short copy.
TEST_F(Backups, AListingErrorInTheSlotKeepsIt) {
  write(port() / "QZRV41729-A/sub/DATA", "d");
  // 1: the backups folder, 2: the old staging folder, 3: the slot's copy,
  // 4: the slot's listing, 5: "sub" made, 6: "sub" listed.
  saves::file_ops::fail_at(6);
  // With fail_at(6), listing "sub" fails.
  const auto failed = saves::delete_slot(where(), Side::port, "00000001", "QZRV41729-A", t0);
  saves::file_ops::fail_at(0);
  // The error names the folder whose listing failed, and no backup is listed because the short
  // staging copy is never published.
  EXPECT_EQ(failed.error(), (port() / "QZRV41729-A/sub").string() + ": Input/output error");
  EXPECT_EQ(testkit::read_text(port() / "QZRV41729-A/sub/DATA"), "d");
  EXPECT_TRUE(saves::list_backups(where()).empty());
}

class BeforePlay : public Backups {
 protected:
  std::vector<std::string> before_play_ids() {
    std::vector<std::string> out;
    for (const auto& backup : saves::list_backups(where())) {
      if (backup.reason == "before-play") out.push_back(backup.id);
    }
    return out;
  }
  // Returns the id of the before-play backup that was made, or nullopt when none was made, and
  // fails the test on an error.
  std::optional<std::string> run(std::uint32_t keep, std::uint64_t now) {
    auto made = saves::backup_before_play(where(), keep, now);
    EXPECT_TRUE(made) << made.error();
    return made && *made ? std::optional((*made)->id) : std::nullopt;
  }
};

// Change is judged by content, not by time: a touched mtime makes no backup, while a changed byte,
// an added empty file, a removed file or a new trophy file each make one.
TEST_F(BeforePlay, BacksUpOnlyWhenContentChanged) {
  write(port() / "QZRV41729-A/STATE", "one");
  EXPECT_TRUE(run(10, t0));
  EXPECT_EQ(run(10, t0 + 1), std::nullopt);

  saves::set_mtime(port() / "QZRV41729-A/STATE", 42);  // touched, same content
  EXPECT_EQ(run(10, t0 + 2), std::nullopt);

  write(port() / "QZRV41729-A/STATE", "onE");
  EXPECT_TRUE(run(10, t0 + 3));
  write(port() / "QZRV41729-A/NEW", "");
  EXPECT_TRUE(run(10, t0 + 4));
  fs::remove(port() / "QZRV41729-A/NEW");
  EXPECT_TRUE(run(10, t0 + 5));
  write(where().port_trophies() / "TROPUSR.DAT", "t");
  const auto with_trophies = run(10, t0 + 6);
  ASSERT_TRUE(with_trophies);
  EXPECT_TRUE(fs::exists(backups() / *with_trophies / "trophies/TROPUSR.DAT"));
  // A folder that is not a slot is neither compared nor copied.
  write(port() / "NOTASLOT/x", "x");
  // No content changed since the t0 + 6 backup, and NOTASLOT does not count.
  EXPECT_EQ(run(10, t0 + 7), std::nullopt);
  // Backups were made at t0, t0 + 3, t0 + 4, t0 + 5 and t0 + 6.
  EXPECT_EQ(before_play_ids().size(), 5u);
}

TEST_F(BeforePlay, PrunesOnlyBeforePlayBackupsBeyondTheKeepCount) {
  write(port() / "QZRV41729-A/STATE", "0");
  // Manual and before-delete backups stay out of the pruning, so they survive while the fourth
  // before-play backup pushes out made[0].
  const auto manual = make(Side::port, "00000001", std::nullopt, false, "manual", t0 - 10);
  std::vector<std::string> made;
  for (int i = 1; i <= 3; ++i) {
    write(port() / "QZRV41729-A/STATE", std::to_string(i));
    made.push_back(run(3, t0 + std::uint64_t(i)).value());
  }
  const auto safety =
      make(Side::port, "00000001", std::vector<std::string>{"QZRV41729-A"}, false, "before-delete", t0 + 5);
  write(port() / "QZRV41729-A/STATE", "4");
  made.push_back(run(3, t0 + 6).value());
  EXPECT_EQ(before_play_ids(), (std::vector<std::string>{made[3], made[2], made[1]}));
  EXPECT_TRUE(fs::exists(backups() / manual.id));
  EXPECT_TRUE(fs::exists(backups() / safety.id));

  // Unchanged saves prune nothing, even with a lower keep count.
  EXPECT_EQ(run(1, t0 + 7), std::nullopt);
  EXPECT_EQ(before_play_ids().size(), 3u);

  // Keep 0: nothing made, nothing deleted.
  write(port() / "QZRV41729-A/STATE", "5");
  // Content did change here, so it is the keep count of 0 that stops both the backup and the
  // pruning.
  EXPECT_EQ(run(0, t0 + 8), std::nullopt);
  EXPECT_EQ(before_play_ids().size(), 3u);

  // Nothing to copy while the newest backup holds files: no backup, but pruning runs.
  fs::remove_all(port());
  // No slot is left to copy, but keep 1 still trims the before-play backups to the newest,
  // made[3].
  EXPECT_EQ(run(1, t0 + 9), std::nullopt);
  EXPECT_EQ(before_play_ids(), std::vector<std::string>{made[3]});
}

// The first deletion that fails ends the pruning with its error; what was made stays.
TEST_F(BeforePlay, PruningFailuresAreAnsweredAfterABackupAndWithNothingToCopy) {
  std::vector<std::string> made;
  for (int i = 1; i <= 3; ++i) {
    write(port() / "QZRV41729-A/STATE", std::to_string(i));
    made.push_back(run(3, t0 + std::uint64_t(i)).value());
  }
  // Keeping 1, the first to go is the newest of the surplus: the third.
  const std::string refused = (backups() / made[2]).string() + ": Input/output error";

  // After a new backup: count the backup's own steps on a twin, then fail the next one.
  write(port() / "QZRV41729-A/STATE", "4");
  saves::file_ops::fail_at(0);
  const auto twin = make(Side::port, "00000001", std::nullopt, true, "before-play", t0 + 4);
  const unsigned backup_steps = saves::file_ops::count();
  ASSERT_TRUE(saves::delete_backup(where(), twin.id));
  // One step past the backup's own steps is the pruning's first deletion. Its failure is returned,
  // and the new backup and every older one stay listed.
  saves::file_ops::fail_at(backup_steps + 1);
  auto failed = saves::backup_before_play(where(), 1, t0 + 4);
  saves::file_ops::fail_at(0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), refused);
  const auto fourth = before_play_ids().front();
  EXPECT_EQ(before_play_ids(), (std::vector<std::string>{fourth, made[2], made[1], made[0]}));

  // With nothing to copy, the pruning's first deletion is the first step.
  fs::remove_all(port());
  saves::file_ops::fail_at(1);
  // Keep 1 again, so made[2] is again the first deletion tried and fails the same way.
  failed = saves::backup_before_play(where(), 1, t0 + 5);
  saves::file_ops::fail_at(0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), refused);
  EXPECT_EQ(before_play_ids().size(), 4u);

  // With no failure injected the pruning completes, and only the fourth backup is left.
  EXPECT_EQ(run(1, t0 + 6), std::nullopt);
  EXPECT_EQ(before_play_ids(), std::vector<std::string>{fourth});
}

TEST_F(BeforePlay, EmptyEverywhereDoesNothing) {
  EXPECT_EQ(run(10, t0), std::nullopt);
  EXPECT_FALSE(fs::exists(backups()));
}

TEST_F(BeforePlay, BackupSavesAnswersThePair) {
  core::Settings settings = core::Settings::defaults();
  // backup_saves gives an id and an error separately: both empty when there is nothing to back up
  // or nothing has changed, an id on success, and only an error when a step fails (here the first,
  // on the backups folder).
  EXPECT_EQ(saves::backup_saves(settings), (saves::BackupOutcome{std::nullopt, std::nullopt}));
  write(port() / "QZRV41729-A/STATE", "s");
  const auto first = saves::backup_saves(settings);
  ASSERT_TRUE(first.id);
  EXPECT_EQ(first.error, std::nullopt);
  EXPECT_TRUE(first.id->ends_with("-port-before-play"));
  EXPECT_EQ(saves::backup_saves(settings), (saves::BackupOutcome{std::nullopt, std::nullopt}));

  write(port() / "QZRV41729-A/STATE", "changed");
  saves::file_ops::fail_at(1);
  const auto failed = saves::backup_saves(settings);
  saves::file_ops::fail_at(0);
  EXPECT_EQ(failed.id, std::nullopt);
  EXPECT_EQ(failed.error, backups().string() + ": Input/output error");

  // A keep count of 0 makes no backup and reports no error, even though the content changed.
  settings.save_backups_keep = 0;
  EXPECT_EQ(saves::backup_saves(settings), (saves::BackupOutcome{std::nullopt, std::nullopt}));
}

TEST_F(BeforePlay, DigestListsFilesWithHashes) {
  write(sandbox.root() / "d/b", "");
  write(sandbox.root() / "d/a/x", "x");
  fs::create_directory_symlink(sandbox.root() / "d/a", sandbox.root() / "d/link");
  saves::Digest list;
  // digest adds each file below the folder as label/relative-path with its FNV-1a hash. The link
  // to a folder adds no L/link/x, the missing folder adds nothing, and an empty file hashes to the
  // FNV basis.
  saves::digest(sandbox.root() / "d", "L", list);
  saves::digest(sandbox.root() / "missing", "M", list);
  EXPECT_EQ(list, (saves::Digest{{"L/a/x", saves::fnv1a("x")}, {"L/b", saves::fnv1a_basis}}));
}

}  // namespace
