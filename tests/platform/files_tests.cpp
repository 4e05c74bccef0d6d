/*
 * Tests the file helpers. read_file errors name the path and errno. write_file_atomic goes through
 * a temporary file, so a reader sees either the old or the new content, and no temporary file
 * stays behind, whether the write succeeds or fails. write_new_file replaces whatever stands at
 * its name, never writing through a link and refusing a folder. create_dirs makes missing parents
 * and succeeds again on an existing folder.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include "testkit.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public testkit::SandboxTest {};

// Names are sorted so the listings compare the same whatever order the directory gives.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FilesTest, ReadFileReportsThePath) {
  fs::path missing = sandbox.root() / "missing.txt";
  auto read = platform::read_file(missing);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().text, missing.string() + ": No such file or directory");
  EXPECT_EQ(read.error().sys, ENOENT);
}

TEST_F(FilesTest, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
  fs::path dir = sandbox.root() / "data";
  fs::create_directory(dir);
  fs::path target = dir / "launcher.json";
  ASSERT_TRUE(platform::write_file_atomic(target, "first").has_value());
  // The explicit length 12 keeps the embedded NUL and the bytes after it, showing that writing and
  // reading do not stop at a NUL.
  ASSERT_TRUE(platform::write_file_atomic(target, std::string("second\0bytes", 12)).has_value());
  EXPECT_EQ(platform::read_file(target).value(), std::string("second\0bytes", 12));
  // Only the target remains, so no temporary file is left after two replacements.
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"launcher.json"});
}

TEST_F(FilesTest, AtomicWriteFailuresLeaveNothingBehind) {
  // The folder is missing: nothing is created.
  auto missing = platform::write_file_atomic(sandbox.root() / "none" / "f", "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().sys, ENOENT);
  EXPECT_FALSE(fs::exists(sandbox.root() / "none"));

  // The rename fails (the target is a non-empty folder): the temporary file goes.
  fs::path dir = sandbox.root() / "data";
  // A non-empty folder at the target makes the final rename fail after the temporary file was
  // written.
  fs::create_directories(dir / "target" / "inside");
  auto blocked = platform::write_file_atomic(dir / "target", "x");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_NE(blocked.error().sys, 0);
  // Only the blocking folder remains; the temporary file was removed on failure.
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"target"});
}

// Two writers alternate whole contents of different lengths while a reader polls. Any failed read
// or write, and any content that is neither all a's nor all b's, counts as a failure.
TEST_F(FilesTest, ConcurrentWritersNeverExposeAMixedFile) {
  fs::path target = sandbox.root() / "launcher.json";
  const std::string a(200000, 'a'), b(300000, 'b');
  ASSERT_TRUE(platform::write_file_atomic(target, a).has_value());
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  auto writer = [&](const std::string& bytes) {
    for (int i = 0; i < 50; ++i) {
      if (!platform::write_file_atomic(target, bytes)) ++failures;
    }
  };
  std::thread reader([&] {
    while (!stop) {
      auto seen = platform::read_file(target);
      if (!seen || (*seen != a && *seen != b)) ++failures;
    }
  });
  std::thread w1(writer, a), w2(writer, b);
  w1.join();
  w2.join();
  stop = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  // Exactly three entries remain, so none of the 100 writes left a temporary file.
  EXPECT_EQ(names_in(sandbox.root()).size(), 3u);  // fakes, home, launcher.json
}

// What stands at the name is replaced, never opened: a link planted there (in a
// folder other accounts can write) is not written through.
TEST_F(FilesTest, NewFileReplacesWhatStandsAtItsNameWithoutWritingThroughIt) {
  // victim must keep its text, and through, the target of the dangling link, must never be
  // created.
  const fs::path victim = sandbox.root() / "victim";
  testkit::write_text(victim, "precious");
  const fs::path through = sandbox.root() / "made-through-a-link";
  // Each case plants something at the name before write_new_file runs.
  const std::pair<const char*, std::function<void(const fs::path&)>> cases[] = {
      {"nothing", [](const fs::path&) {}},
      {"a leftover file", [](const fs::path& at) { testkit::write_text(at, "an older, longer file"); }},
      {"a link to a file", [&](const fs::path& at) { fs::create_symlink(victim, at); }},
      {"a dangling link", [&](const fs::path& at) { fs::create_symlink(through, at); }},
      {"a link to /dev/null", [](const fs::path& at) { fs::create_symlink("/dev/null", at); }},
  };
  int n = 0;
  for (const auto& [what, plant] : cases) {
    SCOPED_TRACE(what);
    const fs::path file = sandbox.root() / ("file" + std::to_string(n++) + ".tmp");
    plant(file);
    ASSERT_TRUE(platform::write_new_file(file, "new"));
    // symlink_status checks the name itself, so a link left in place would fail even if its target
    // were a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(testkit::read_text(file), "new");
  }
  EXPECT_EQ(testkit::read_text(victim), "precious");
  EXPECT_FALSE(fs::exists(through));

  // A folder at the name stays, and the write fails.
  const fs::path folder = sandbox.root() / "folder.tmp";
  // The folder holds an entry, so it cannot be replaced; the write must fail and leave it whole.
  fs::create_directories(folder / "inside");
  const auto refused = platform::write_new_file(folder, "new");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, folder.string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
}

// create_dirs builds all three levels, succeeds when run again on them, and fails when a parent on
// the path is a regular file.
TEST_F(FilesTest, CreateDirsMakesParents) {
  fs::path deep = sandbox.root() / "a" / "b" / "c";
  ASSERT_TRUE(platform::create_dirs(deep).has_value());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(platform::create_dirs(deep).has_value());
  testkit::write_text(sandbox.root() / "file", "x");
  EXPECT_FALSE(platform::create_dirs(sandbox.root() / "file" / "sub").has_value());
}

}  // namespace
