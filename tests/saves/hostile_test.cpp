// Save folders hold whatever the user or another program left there: FIFOs and
// links to devices under the names of save files, huge files, trees deeper than
// a thread's stack or the system's path limit. Each gets the right result or a
// clear error, never a hang or a crash.

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "core/settings.h"
#include "hostile_files.h"
#include "fixtures.h"
#include "saves/backup.h"
#include "saves/file_ops.h"
#include "saves/slots.h"
#include "sfo/sfo.h"
#include "save_files.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using saves::Side;
using saves_test::t0;

// Builds FIFOs and links to /dev/zero where save files are expected. A read of either can block or
// never end, so the checks run under a time limit.
class HostileSaves : public testkit::SandboxTest {
 protected:
  saves::Locations where() { return saves::save_locations(core::Settings::defaults()); }
  fs::path port() { return where().port_savedata(); }

  void fifo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    testkit::make_fifo(path);
    // Each FIFO is recorded so within_a_minute receives the full list.
    m_fifos.push_back(path);
  }

  void link_to_zero(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // Reading through this link yields bytes without end, so code that reads it whole would never
    // finish.
    fs::create_symlink("/dev/zero", path);
  }

  // Runs the work under testkit's one-minute limit and hands it the recorded FIFOs.
  void within_a_minute(const std::function<void()>& work) { testkit::within_a_minute(work, m_fifos); }

 private:
  std::vector<fs::path> m_fifos;
};

TEST_F(HostileSaves, FifosAndDevicesInASlotAreNotRead) {
  fifo(port() / "QZRV41729-FIFO/PARAM.SFO");
  fifo(port() / "QZRV41729-FIFO/STATE");
  fifo(port() / "QZRV41729-FIFO/ICON0.PNG");
  testkit::write_text(port() / "QZRV41729-FIFO/DATA", "data");
  link_to_zero(port() / "QZRV41729-ZERO/PARAM.SFO");
  link_to_zero(port() / "QZRV41729-ZERO/STATE");
  link_to_zero(port() / "QZRV41729-ZERO/ICON0.PNG");
  link_to_zero(port() / "QZRV41729-ZERO/PARAM.PFD");

  within_a_minute([&] {
    const auto slots = saves::slots_in(port(), Side::port, "00000001", true);
    // Both slots are still listed, and in name order the FIFO slot comes first, which is why
    // slots[0] is read below.
    ASSERT_EQ(saves::slot_names(slots), (std::vector<std::string>{"QZRV41729-FIFO", "QZRV41729-ZERO"}));
    for (const saves::Slot& slot : slots) {
      EXPECT_EQ(slot.sfo, "none") << slot.name;
      EXPECT_EQ(slot.state_hash, std::nullopt) << slot.name;
      EXPECT_EQ(slot.icon, std::nullopt) << slot.name;
    }
    // Only the regular DATA file counts toward the FIFO slot's files.
    EXPECT_EQ(slots[0].files, 1u);
    EXPECT_EQ(saves::last_save(core::Settings::defaults())->title, "");
    EXPECT_EQ(sfo::previous_port_pfd(port() / "QZRV41729-ZERO"), std::nullopt);

    // Backups copy the regular files and pass over the rest.
    const auto made = saves::create_backup(where(), Side::port, "00000001", std::nullopt, true, "manual", t0);
    ASSERT_TRUE(made) << made.error();
    ASSERT_TRUE(*made);
    EXPECT_EQ((*made)->labels, (std::map<std::string, std::string>{{"QZRV41729-FIFO", ""}, {"QZRV41729-ZERO", ""}}));
    // The backup's 4 bytes are exactly the contents of DATA, the only regular file in either slot.
    EXPECT_EQ((*made)->size, 4u);
    EXPECT_TRUE(saves::backup_before_play(where(), 10, t0 + 1));
    // Deleting a slot that holds FIFOs must finish rather than block.
    EXPECT_TRUE(saves::delete_slot(where(), Side::port, "00000001", "QZRV41729-FIFO", t0 + 2));
  });
}

TEST_F(HostileSaves, OversizedSaveFilesAreNotTakenWhole) {
  const fs::path slot = port() / "QZRV41729-BIG";
  fs::create_directories(slot);
  // Sparse files: large in size, nothing on the disk.
  for (const auto& [name, size] : {std::pair{"PARAM.SFO", sfo::param_file_max_bytes + 1},
                                   std::pair{"ICON0.PNG", std::uint64_t(64) * 1024 * 1024}}) {
    testkit::write_text(slot / name, "TITLE=big\n");
    fs::resize_file(slot / name, size);
  }
  const auto scanned = saves::slots_in(port(), Side::port, "00000001", true).at(0);
  // The file starts with TITLE=big, but because it is too large it is never read, so no title is
  // found.
  EXPECT_EQ(scanned.sfo, "none");
  EXPECT_EQ(scanned.title, "");
  EXPECT_EQ(scanned.icon, std::nullopt);
}

// A backup folder counts only when backup.json is a regular file, so the FIFO and /dev/zero
// records are left out of the list.
TEST_F(HostileSaves, BackupRecordsThatAreNoFilesAreNotBackups) {
  fifo(where().backups / "waits/backup.json");
  link_to_zero(where().backups / "endless/backup.json");
  fs::create_directories(where().backups / "good");
  testkit::write_text(where().backups / "good/backup.json", R"({"created": 1})");
  within_a_minute([&] {
    const auto listed = saves::list_backups(where());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "good");
    EXPECT_EQ(saves::delete_backup(where(), "waits").error(),
              (where().backups / "waits").string() + ": not a regular file");
    EXPECT_EQ(saves::backup_dir(where().backups, "endless").error(),
              (where().backups / "endless").string() + ": not a regular file");
  });
}

class DeepSaves : public HostileSaves {
 protected:
  // Clears any injected failure, then removes the deep chain with the testkit helper before the
  // general removal runs.
  void TearDown() override {
    saves::file_ops::fail_at(0);
    testkit::remove_deep_chain(port() / "QZRV41729-DEEP", "d");
    (void)saves::file_ops::remove_all(sandbox.root());
  }
};

// 1,500 folders: the walk, the copy, the flush and the removal run on a 512 KiB stack.
TEST_F(DeepSaves, ASlot1500FoldersDeepIsScannedBackedUpAndDeletedOnASmallStack) {
  fs::create_directories(port() / "QZRV41729-DEEP");
  testkit::make_deep_chain(port() / "QZRV41729-DEEP", "d", 1500, "STATE");
  testkit::run_on_stack(testkit::macos_thread_stack, [&] {
    EXPECT_EQ(saves::slots_in(port(), Side::port, "00000001", false).at(0).files, 1u);
    const auto deleted = saves::delete_slot(where(), Side::port, "00000001", "QZRV41729-DEEP", t0);
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_FALSE(fs::exists(port() / "QZRV41729-DEEP"));
    saves::Digest copied;
    // Digests the backup's savedata folder under the prefix "savedata", keyed by relative path.
    saves::digest(where().backups / deleted->id / "savedata", "savedata", copied);
    std::string key = "savedata/QZRV41729-DEEP";
    for (int level = 0; level < 1500; ++level) key += "/d";
    // A hash equal to the FNV-1a basis is what the function gives for no bytes, so STATE is
    // expected to be empty.
    EXPECT_EQ(copied, (saves::Digest{{key + "/STATE", saves::fnv1a_basis}}));
  });
}

// Past the system's path limit the copy stops with the path's error; the slot stays.
TEST_F(DeepSaves, ATreePastThePathLimitIsAClearError) {
  fs::create_directories(port() / "QZRV41729-DEEP");
  // Each level adds "d/", which is two characters, so this depth goes at least 20 characters past
  // the limit. With a limit of 1024 that is 522 levels and about 1044 characters.
  const std::size_t depth = std::size_t(::pathconf("/", _PC_PATH_MAX)) / 2 + 10;
  testkit::make_deep_chain(port() / "QZRV41729-DEEP", "d", depth, "STATE");
  testkit::run_on_stack(testkit::macos_thread_stack, [&] {
    // The walk cannot reach STATE past the limit, so it counts no files instead of failing.
    EXPECT_EQ(saves::slots_in(port(), Side::port, "00000001", false).at(0).files, 0u);
    const auto deleted = saves::delete_slot(where(), Side::port, "00000001", "QZRV41729-DEEP", t0);
    ASSERT_FALSE(deleted);
    // Only the first 200 characters of the very long message are printed on failure.
    EXPECT_TRUE(deleted.error().ends_with(": File name too long")) << deleted.error().substr(0, 200);
    EXPECT_TRUE(fs::exists(port() / "QZRV41729-DEEP/d"));
    // The failed copy leaves no backup behind.
    EXPECT_TRUE(saves::list_backups(where()).empty());
  });
}

}  // namespace
