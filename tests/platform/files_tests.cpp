#include "platform/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testkit.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public testkit::SandboxTest {};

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
  ASSERT_TRUE(platform::write_file_atomic(target, std::string("second\0bytes", 12)).has_value());
  EXPECT_EQ(platform::read_file(target).value(), std::string("second\0bytes", 12));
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
  fs::create_directories(dir / "target" / "inside");
  auto blocked = platform::write_file_atomic(dir / "target", "x");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_NE(blocked.error().sys, 0);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"target"});
}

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
  EXPECT_EQ(names_in(sandbox.root()).size(), 3u);  // fakes, home, launcher.json
}

TEST_F(FilesTest, CreateDirsMakesParents) {
  fs::path deep = sandbox.root() / "a" / "b" / "c";
  ASSERT_TRUE(platform::create_dirs(deep).has_value());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(platform::create_dirs(deep).has_value());
  testkit::write_text(sandbox.root() / "file", "x");
  EXPECT_FALSE(platform::create_dirs(sandbox.root() / "file" / "sub").has_value());
}

}  // namespace
