/*
 * Tests saves::copy_tree, which copies one folder tree into another, along with the helpers it
 * depends on: saves::set_mtime and saves::mtime for whole-second modification times, platform file
 * times for nanosecond precision, and file_ops::remove_all. Each test builds a source tree under
 * the sandbox with saves_test::write and symlinks, runs the copy, and then inspects the
 * destination. file_ops::fail_at(n) makes the n-th file operation of a later call fail with an
 * input/output error, and 0 turns this off. Because that setting is shared by every call, TearDown
 * clears it after each test.
 */
#include "saves/copy.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_time.h"
#include "saves/file_ops.h"
#include "saves/slots.h"
#include "save_files.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using saves_test::write;

class Copy : public testkit::SandboxTest {
 protected:
  // Clearing the injected failure here keeps a test that stops early from leaking a failing step
  // into the next test.
  void TearDown() override { saves::file_ops::fail_at(0); }
  fs::path from() { return sandbox.root() / "from"; }
  fs::path to() { return sandbox.root() / "to"; }
};

// The third argument names top-level entries to leave out of the copy. Symlinks to folders and to
// files are both dropped, and the folders they point to are not copied either.
TEST_F(Copy, CopiesFilesAndFoldersButNoLinks) {
  write(from() / "PARAM.SFO", "top");
  write(from() / "PARAM.PFD", "pfd");
  write(from() / "STATE", "state");
  write(from() / "sub/PARAM.SFO", "inner");
  write(sandbox.root() / "outside/secret", "secret");
  // The "outside" folder holds a file, so a copy that followed dir-link would create
  // to()/dir-link/secret.
  fs::create_directory_symlink(sandbox.root() / "outside", from() / "dir-link");
  fs::create_symlink(sandbox.root() / "outside/secret", from() / "file-link");

  ASSERT_TRUE(saves::copy_tree(from(), to(), {"PARAM.SFO", "PARAM.PFD"}));
  EXPECT_FALSE(fs::exists(to() / "PARAM.SFO"));
  EXPECT_FALSE(fs::exists(to() / "PARAM.PFD"));
  EXPECT_EQ(testkit::read_text(to() / "STATE"), "state");
  EXPECT_EQ(testkit::read_text(to() / "sub/PARAM.SFO"), "inner");  // skip names apply at the top only
  // symlink_status checks the link itself rather than its target, so a link copied into the
  // destination would be caught even if it dangled.
  EXPECT_FALSE(fs::exists(fs::symlink_status(to() / "dir-link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(to() / "file-link")));
}

// Folders side by side and one inside another: each lands where it was, not
// inside the folder copied before it.
TEST_F(Copy, NestedAndSideBySideFoldersKeepTheirShape) {
  const std::vector<std::string> files{"a/x/deep/1", "a/x/2", "a/y/3", "a/4", "b/5", "b/z/6", "7"};
  for (const auto& name : files) write(from() / name, name);
  // An empty folder must also come through, even though no file puts it there.
  fs::create_directories(from() / "a/empty");

  ASSERT_TRUE(saves::copy_tree(from(), to()));
  for (const auto& name : files) EXPECT_EQ(testkit::read_text(to() / name), name) << name;
  EXPECT_TRUE(fs::is_directory(to() / "a/empty"));
  std::size_t entries = 0;
  for (auto it = fs::recursive_directory_iterator(to()); it != fs::recursive_directory_iterator(); ++it) ++entries;
  // The seven folders are a, a/x, a/x/deep, a/y, a/empty, b and b/z.
  EXPECT_EQ(entries, 14u);  // 7 files and 7 folders, nothing else
}

// Files in the source overwrite files of the same name, and files that exist only in the
// destination stay.
TEST_F(Copy, MergesIntoAnExistingFolder) {
  write(from() / "a", "new a");
  write(to() / "a", "old a");
  write(to() / "b", "kept");
  ASSERT_TRUE(saves::copy_tree(from(), to()));
  EXPECT_EQ(testkit::read_text(to() / "a"), "new a");
  EXPECT_EQ(testkit::read_text(to() / "b"), "kept");
}

// Both destination names start as links that point outside the sandbox's to() folder. Afterwards
// each must be a real file or folder, and the outside targets must be unchanged.
TEST_F(Copy, ALinkAtTheDestinationIsReplacedNotWrittenThrough) {
  write(from() / "STATE", "new");
  write(from() / "sub/DATA", "new data");
  write(sandbox.root() / "outside/target", "outside");
  fs::create_directories(to());
  fs::create_symlink(sandbox.root() / "outside/target", to() / "STATE");
  fs::create_directory_symlink(sandbox.root() / "outside", to() / "sub");
  ASSERT_TRUE(saves::copy_tree(from(), to()));
  EXPECT_FALSE(fs::is_symlink(to() / "STATE"));
  EXPECT_EQ(testkit::read_text(to() / "STATE"), "new");
  EXPECT_FALSE(fs::is_symlink(to() / "sub"));
  EXPECT_EQ(testkit::read_text(to() / "sub/DATA"), "new data");
  EXPECT_EQ(testkit::read_text(sandbox.root() / "outside/target"), "outside");
  // If the copy had followed the folder link, DATA would have been written into the outside
  // folder.
  EXPECT_FALSE(fs::exists(sandbox.root() / "outside/DATA"));
}

TEST_F(Copy, FilesKeepTheirModificationTimeReadOnlyOnesToo) {
  write(from() / "data", "d");
  write(from() / "locked", "l");
  write(from() / "sub/inner", "i");
  saves::set_mtime(from() / "data", 1'000'000);
  saves::set_mtime(from() / "locked", 2'000'000);
  saves::set_mtime(from() / "sub/inner", 3'000'000);
  ::chmod((from() / "locked").c_str(), 0444);
  // The folder's time is set after every write into it, so the source folder really does carry
  // 4,000,000.
  saves::set_mtime(from() / "sub", 4'000'000);

  ASSERT_TRUE(saves::copy_tree(from(), to()));
  EXPECT_EQ(saves::mtime(to() / "data"), 1'000'000u);
  EXPECT_EQ(saves::mtime(to() / "locked"), 2'000'000u);
  EXPECT_EQ(saves::mtime(to() / "sub/inner"), 3'000'000u);
  EXPECT_NE(saves::mtime(to() / "sub"), 4'000'000u);  // folders get the time of the copy
  // Only the permission bits are compared, because masking with perms::all drops the file-type
  // bits.
  EXPECT_EQ(fs::status(to() / "locked").permissions() & fs::perms::all, fs::perms(0444));
}

TEST_F(Copy, TimesAfter2262AreKeptToTheNanosecond) {
  // 10,413,792,000 seconds times 10^9 is about 1.04e19, which is above the signed 64-bit limit of
  // about 9.22e18 nanoseconds. The time therefore has to travel as seconds plus nanoseconds.
  constexpr std::int64_t year_2300 = 10'413'792'000;  // past signed 64-bit nanoseconds
  write(from() / "late", "l");
  write(from() / "early", "e");
  ASSERT_TRUE(platform::set_modified(from() / "late", {year_2300, 123'456'789}));
  // A negative seconds value with a positive nanosecond part lies 1,000 seconds before 1970, and
  // it must survive the copy unchanged.
  ASSERT_TRUE(platform::set_modified(from() / "early", {-1'000, 5}));
  ASSERT_TRUE(saves::copy_tree(from(), to()));
  EXPECT_EQ(platform::file_facts(to() / "late")->modified, (platform::FileTime{year_2300, 123'456'789}));
  EXPECT_EQ(platform::file_facts(to() / "early")->modified, (platform::FileTime{-1'000, 5}));
  // saves::mtime reports whole seconds only, so the 123,456,789 nanoseconds do not appear in it.
  EXPECT_EQ(saves::mtime(to() / "late"), std::uint64_t(year_2300));
  EXPECT_EQ(saves::mtime(to() / "early"), 0u);  // before 1970
}

// A time of 0 leaves the file's time alone, and setting a time on a missing path creates nothing
// and reports nothing.
TEST_F(Copy, SetMtimeZeroChangesNothing) {
  write(from() / "f", "x");
  saves::set_mtime(from() / "f", 1234);
  saves::set_mtime(from() / "f", 0);
  EXPECT_EQ(saves::mtime(from() / "f"), 1234u);
  saves::set_mtime(sandbox.root() / "missing", 1234);  // silent
  EXPECT_FALSE(fs::exists(sandbox.root() / "missing"));
}

// An error's text is the failing path, then ": ", then the system's message for the error.
TEST_F(Copy, FailuresNameThePath) {
  write(from() / "f", "x");
  saves::file_ops::fail_at(3);  // 1: create the destination folder, 2: list the source, 3: copy "f"
  auto copied = saves::copy_tree(from(), to());
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().text, (from() / "f").string() + ": Input/output error");

  saves::file_ops::fail_at(1);
  // With the first operation failing, the error names the destination folder that could not be
  // created.
  copied = saves::copy_tree(from(), sandbox.root() / "other");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().text, (sandbox.root() / "other").string() + ": Input/output error");

  saves::file_ops::fail_at(0);
  // The source is missing without any injected failure, so this is the real error from the system.
  copied = saves::copy_tree(sandbox.root() / "missing", to());
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().text, (sandbox.root() / "missing").string() + ": No such file or directory");
}

// A listing that cannot be read whole fails the copy rather than copying part of a folder.
TEST_F(Copy, AListingErrorFailsTheCopy) {
  write(from() / "sub/inner", "x");
  // 1: create the destination, 2: list the source, 3: create "sub", 4: list "sub".
  saves::file_ops::fail_at(4);
  const auto copied = saves::copy_tree(from(), to());
  // The injection is cleared right after the call, so the reads done by the checks below cannot
  // pick up the failing step.
  saves::file_ops::fail_at(0);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().text, (from() / "sub").string() + ": Input/output error");
  // The folder's listing failed, so none of its files may appear in the destination.
  EXPECT_FALSE(fs::exists(to() / "sub/inner"));

  // The destination already exists from the first attempt, but creating it still counts as
  // operation 1, so operation 2 is the listing of the source.
  saves::file_ops::fail_at(2);
  EXPECT_EQ(saves::copy_tree(from(), to()).error().text, from().string() + ": Input/output error");
}

// The link inside the tree is removed as a link, and the file in the folder it points to stays.
TEST_F(Copy, RemovalNeverFollowsLinks) {
  write(sandbox.root() / "outside/keep", "keep");
  write(from() / "inner/file", "x");
  fs::create_directory_symlink(sandbox.root() / "outside", from() / "inner/link");
  ASSERT_TRUE(saves::file_ops::remove_all(from()));
  EXPECT_FALSE(fs::exists(from()));
  EXPECT_EQ(testkit::read_text(sandbox.root() / "outside/keep"), "keep");
  EXPECT_TRUE(saves::file_ops::remove_all(from()));  // already gone: fine
}

}  // namespace
