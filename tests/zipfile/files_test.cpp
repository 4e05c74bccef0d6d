// The archive as a file: the size bound, hostile files, the "zip.partial" rename.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testkit.h"
#include "zipfile/zipfile.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, and failure() reads a path under the save import
// limits, giving "(read)" on success or the error text otherwise, so every expectation compares
// one string.
class ZipFiles : public ::testing::Test {
 protected:
  fs::path dir() const { return temp.path(); }
  std::string failure(const fs::path& path) {
    auto read = zipfile::read(path, zipfile::save_import_limits);
    return read ? "(read)" : read.error();
  }
  testkit::TempDir temp;
};

TEST_F(ZipFiles, WriteThenRead) {
  fs::path out = dir() / "out.zip";
  std::vector<zipfile::Entry> entries{{"a", "alpha", 1700000000}, {"b/c", std::string(10000, 'c'), 1700000002}};
  ASSERT_TRUE(zipfile::write(out, entries));
  // A successful write leaves nothing at the temporary name beside the target.
  EXPECT_FALSE(fs::exists(dir() / "out.zip.partial"));
  auto read = zipfile::read(out, zipfile::save_import_limits);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, entries);
}

TEST_F(ZipFiles, PartialPath) {
  // The last extension is replaced, or one added, by ".zip.partial": "out.tar.gz" loses only ".gz"
  // and becomes "out.tar.zip.partial".
  EXPECT_EQ(zipfile::partial_path("/x/out.zip"), fs::path("/x/out.zip.partial"));
  EXPECT_EQ(zipfile::partial_path("/x/out"), fs::path("/x/out.zip.partial"));
  EXPECT_EQ(zipfile::partial_path("/x/out.tar.gz"), fs::path("/x/out.tar.zip.partial"));
}

// Whatever stands at the temporary name is replaced, never opened: a link
// planted there (in a folder other accounts can write) is not written through,
// and the target ends up a file of its own.
TEST_F(ZipFiles, NothingIsWrittenThroughWhatStandsAtTheTemporaryName) {
  const fs::path victim = dir() / "victim";
  testkit::write_text(victim, "precious");
  const fs::path through = dir() / "made-through-a-link";
  const std::vector<zipfile::Entry> entries{{"a", "alpha", 1700000000}};
  const auto archive = zipfile::build(entries);
  ASSERT_TRUE(archive);
  const std::pair<const char*, std::function<void(const fs::path&)>> cases[] = {
      {"a link to a file", [&](const fs::path& at) { fs::create_symlink(victim, at); }},
      {"a dangling link", [&](const fs::path& at) { fs::create_symlink(through, at); }},
      {"a link to /dev/null", [](const fs::path& at) { fs::create_symlink("/dev/null", at); }},
      {"a leftover of a failed write", [](const fs::path& at) { testkit::write_text(at, std::string(5000, 'x')); }},
  };
  int n = 0;
  for (const auto& [what, plant] : cases) {
    SCOPED_TRACE(what);
    const fs::path out = dir() / ("out" + std::to_string(n++) + ".zip");
    // The link or leftover file is planted at the exact temporary name this write will use.
    plant(zipfile::partial_path(out));
    ASSERT_TRUE(zipfile::write(out, entries));
    // symlink_status does not follow links, so this holds only if the target itself is a regular
    // file and not a link carried over by the rename.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out)));
    EXPECT_EQ(testkit::read_text(out), *archive);
    // Checked without following links, so even a dangling link left at the temporary name would
    // count as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(zipfile::partial_path(out))));
  }
  // Neither the file the first link pointed at nor the dangling link's target may be written or
  // made.
  EXPECT_EQ(testkit::read_text(victim), "precious");
  EXPECT_FALSE(fs::exists(through));
}

TEST_F(ZipFiles, FailedWritesLeaveTheTarget) {
  // No folder for the temporary file: nothing is made.
  fs::path missing = dir() / "no/out.zip";
  // The error names the temporary path, the first file the write tries to make.
  EXPECT_EQ(zipfile::write(missing, {}).error(),
            (dir() / "no/out.zip.partial").string() + ": No such file or directory");
  // The missing parent folder is not created on the way.
  EXPECT_FALSE(fs::exists(dir() / "no"));

  // The rename fails onto a folder that holds something: the partial file goes.
  fs::path target = dir() / "taken.zip";
  fs::create_directories(target / "inside");
  auto failed = zipfile::write(target, {{"a", "b", 0}});
  ASSERT_FALSE(failed);
  // rfind at position 0 checks only that the error starts with the target path and ": ", leaving
  // the system's wording after it free.
  EXPECT_EQ(failed.error().rfind(target.string() + ": ", 0), 0U) << failed.error();
  EXPECT_FALSE(fs::exists(dir() / "taken.zip.partial"));
  EXPECT_TRUE(fs::is_directory(target / "inside"));

  // A refused archive never touches the file there.
  fs::path kept = dir() / "kept.zip";
  testkit::write_text(kept, "old");
  // A 70000-byte name is over the 65535 limit, so building fails before any file is opened.
  EXPECT_EQ(zipfile::write(kept, {{std::string(70000, 'n'), "", 0}}).error(),
            std::string(70000, 'n') + ": name too long");
  EXPECT_EQ(testkit::read_text(kept), "old");
  EXPECT_FALSE(fs::exists(dir() / "kept.zip.partial"));
}

TEST_F(ZipFiles, HostileFiles) {
  fs::path missing = dir() / "missing.zip";
  EXPECT_EQ(failure(missing), missing.string() + ": No such file or directory");

  fs::path fifo = dir() / "fifo.zip";
  // A FIFO must be refused by its type, since reading it would wait for a writer.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(failure(fifo), fifo.string() + ": not a regular file");

  fs::path zero = dir() / "zero.zip";
  // The link is followed to a device, which is not a regular file.
  fs::create_symlink("/dev/zero", zero);
  EXPECT_EQ(failure(zero), zero.string() + ": not a regular file");

  // The fixture's folder itself is refused the same way.
  EXPECT_EQ(failure(dir()), dir().string() + ": not a regular file");

  // Larger than 256 MiB + 1 MiB: refused before reading (a sparse file).
  fs::path huge = dir() / "huge.zip";
  testkit::write_text(huge, "");
  // resize_file makes the file sparse, so the bound of 256 MiB plus 1 MiB is tested without
  // writing those bytes; one byte over is refused before reading.
  fs::resize_file(huge, 268435456ULL + 1048576 + 1);
  EXPECT_EQ(failure(huge), huge.string() + ": too large for a save archive");
  fs::resize_file(huge, 268435456ULL + 1048576);
  // At exactly the bound the size check passes, and the zero bytes then fail as not an archive.
  EXPECT_EQ(failure(huge), huge.string() + ": not a zip file (or a damaged one)");
}

TEST_F(ZipFiles, UnreadableArchive) {
  fs::path locked = dir() / "locked.zip";
  ASSERT_TRUE(zipfile::write(locked, {}));
  fs::permissions(locked, fs::perms::owner_write);
  testkit::Sandbox sandbox;
  fs::path copy = sandbox.root() / "locked.zip";
  fs::copy_file(locked, copy);
  // The copy in the sandbox has no permissions at all and is read through the sandbox's
  // unprivileged run, so the open fails with the system's permission error.
  fs::permissions(copy, fs::perms::none);
  std::string seen = sandbox.unprivileged([&] { return failure(copy); });
  EXPECT_EQ(seen, copy.string() + ": Permission denied");
}

}  // namespace
