/*
 * Tests refresh, which turns a source ICON0.PNG into the composed 1024 × 1024 app-icon.png in the
 * data folder, and key. refresh writes the icon through "app-icon.png.tmp" and only then writes
 * the stamp "app-icon.png.src", which holds the source path, size, modification second and a last
 * line "1". A stamp that matches the source, with the icon present, makes refresh skip composing.
 * It answers the icon's path, or none when there is no icon, and logs one stderr line on failure.
 * key joins a path with its modification time in nanoseconds.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "app_icon/refresh.h"
#include "graphics/png.h"
#include "hostile_files.h"
#include "pictures.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using app_icon::refresh;

class RefreshTest : public testkit::SandboxTest {
 protected:
  fs::path dst() const { return sandbox.data_root() / "app-icon.png"; }
  fs::path stamp() const { return sandbox.data_root() / "app-icon.png.src"; }
  fs::path src() const { return sandbox.root() / "ICON0.PNG"; }

  void SetUp() override { pictures::write_file(src(), pictures::solid(2, 2, 10, 200, 30, 255)); }

  /// Stands in for the composed icon, so a later refresh shows whether it composed again.
  void mark_icon() { testkit::write_text(dst(), "marker"); }
  bool icon_is_marked() { return testkit::read_text(dst()) == "marker"; }

  // Sets whole seconds, converting from the system clock to the file clock.
  static void set_mtime(const fs::path& path, std::int64_t secs) {
    fs::last_write_time(path,
                        fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(secs))));
  }
};

TEST_F(RefreshTest, ComposesTheIconAndItsStamp) {
  set_mtime(src(), 1700000000);
  ASSERT_EQ(refresh(dst(), src()), dst());
  auto icon = graphics::decode_png(testkit::read_text(dst()));
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 1024u);
  EXPECT_EQ(icon->height, 1024u);
  // The centre pixel shows that the 2 × 2 source is scaled up with its colour kept.
  EXPECT_EQ(pictures::pixel(*icon, 512, 512), (std::vector<int>{10, 200, 30, 255}));
  EXPECT_EQ(testkit::read_text(stamp()),
            src().string() + "\n" + std::to_string(fs::file_size(src())) + "\n1700000000\n1\n");
  // No temporary file is left once the icon is in place.
  EXPECT_FALSE(fs::exists(sandbox.data_root() / "app-icon.png.tmp"));
}

TEST_F(RefreshTest, StampKeepsASecondRefreshFromComposing) {
  ASSERT_EQ(refresh(dst(), src()), dst());
  mark_icon();
  EXPECT_EQ(refresh(dst(), src()), dst());
  EXPECT_TRUE(icon_is_marked());
}

TEST_F(RefreshTest, ComposesAgainWhenTheSourceOrStampChanges) {
  set_mtime(src(), 1700000000);
  ASSERT_EQ(refresh(dst(), src()), dst());

  // Each change applies to the state the previous refresh left. The size case keeps second
  // 1700000001 from the case before it, so only the size differs.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a new modification second", [&] { set_mtime(src(), 1700000001); }},
      {"a new size",
       [&] {
         pictures::write_file(src(), pictures::solid(3, 3, 10, 200, 30, 255));
         set_mtime(src(), 1700000001);
       }},
      {"a deleted stamp", [&] { fs::remove(stamp()); }},
      {"an edited stamp", [&] { testkit::write_text(stamp(), "elsewhere\n"); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    mark_icon();
    change();
    EXPECT_EQ(refresh(dst(), src()), dst());
    EXPECT_FALSE(icon_is_marked());
  }
}

// The stamp alone is not enough: a missing icon is composed again.
TEST_F(RefreshTest, MissingIconIsComposedAgainDespiteItsStamp) {
  ASSERT_EQ(refresh(dst(), src()), dst());
  fs::remove(dst());
  EXPECT_EQ(refresh(dst(), src()), dst());
  EXPECT_TRUE(graphics::decode_png(testkit::read_text(dst())));
}

// With no usable source, refresh answers the existing icon if there is one, and none otherwise.
TEST_F(RefreshTest, WithoutAUsableSourceAnswersWhatIsThere) {
  EXPECT_EQ(refresh(dst(), std::nullopt), std::nullopt);
  EXPECT_EQ(refresh(dst(), sandbox.root() / "missing.png"), std::nullopt);
  ASSERT_EQ(refresh(dst(), src()), dst());
  EXPECT_EQ(refresh(dst(), std::nullopt), dst());
  EXPECT_EQ(refresh(dst(), sandbox.root() / "missing.png"), dst());
}

TEST_F(RefreshTest, SourceThatIsNoPngLeavesTheOldIconAndOneLine) {
  ASSERT_EQ(refresh(dst(), src()), dst());
  mark_icon();
  const auto bad = sandbox.root() / "bad.png";
  testkit::write_text(bad, "not a picture");
  testing::internal::CaptureStderr();
  EXPECT_EQ(refresh(dst(), bad), dst());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(icon_is_marked());
  EXPECT_TRUE(err.starts_with("[launcher] app icon from " + bad.string() + ": ")) << err;
  // Exactly one line, naming the source.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// Links planted at the temporary file's and the stamp's names are replaced,
// never written through.
TEST_F(RefreshTest, NothingIsWrittenThroughLinksAtItsOwnNames) {
  const fs::path victim = sandbox.root() / "victim";
  testkit::write_text(victim, "precious");
  fs::create_directories(sandbox.data_root());
  fs::create_symlink(victim, sandbox.data_root() / "app-icon.png.tmp");
  fs::create_symlink(victim, stamp());
  set_mtime(src(), 1700000000);

  // Both links point at the victim. After refresh the victim is unchanged, and the icon and stamp
  // are regular files, checked with symlink_status so that links are not followed.
  ASSERT_EQ(refresh(dst(), src()), dst());
  EXPECT_EQ(testkit::read_text(victim), "precious");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dst())));
  EXPECT_TRUE(graphics::decode_png(testkit::read_text(dst())));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(stamp())));
  EXPECT_EQ(testkit::read_text(stamp()),
            src().string() + "\n" + std::to_string(fs::file_size(src())) + "\n1700000000\n1\n");
}

// The stamp is written only once the new icon is in place: a write that fails
// before or between the two leaves no matching stamp, so the next refresh
// composes again (a folder standing where a file goes makes the write fail).
TEST_F(RefreshTest, AFailedWriteComposesAgainNextTime) {
  struct Case {
    const char* name;
    fs::path blocked;
    bool icon_replaced;  // by the failed refresh
  };
  const Case cases[] = {
      {"the icon cannot be written", sandbox.data_root() / "app-icon.png.tmp", false},
      {"the stamp cannot be written", stamp(), true},
  };
  std::int64_t second = 1700000000;
  set_mtime(src(), second);
  ASSERT_EQ(refresh(dst(), src()), dst());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case advances the second, so the old stamp no longer matches.
    set_mtime(src(), ++second);  // the source changed
    mark_icon();
    fs::remove(c.blocked);
    // A folder holding an entry blocks the name; an empty folder could simply be removed.
    fs::create_directories(c.blocked / "in-the-way");
    testing::internal::CaptureStderr();
    EXPECT_EQ(refresh(dst(), src()), dst());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("[launcher] app icon from " + src().string() + ": ")) << err;
    // A blocked temporary file leaves the old icon in place, while a blocked stamp fails only
    // after the icon has been replaced.
    EXPECT_EQ(icon_is_marked(), !c.icon_replaced);

    fs::remove_all(c.blocked);
    mark_icon();
    EXPECT_EQ(refresh(dst(), src()), dst());
    EXPECT_FALSE(icon_is_marked());
    EXPECT_EQ(testkit::read_text(stamp()),
              src().string() + "\n" + std::to_string(fs::file_size(src())) + "\n" + std::to_string(second) + "\n1\n");
  }
}

// A stamp that is a link to /dev/zero or a huge sparse file is not read on:
// it matches nothing, so the icon is composed again at once.
TEST_F(RefreshTest, StampThatCannotBeReadComposesAgain) {
  const std::pair<const char*, std::function<void()>> stamps[] = {
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", stamp()); }},
      {"a huge sparse file",
       [&] {
         testkit::write_text(stamp(), "");
         // 4ULL << 30 is 4 GiB of holes. within_a_minute bounds the refresh, so refresh must not
         // read the whole stamp.
         fs::resize_file(stamp(), 4ULL << 30);
       }},
  };
  ASSERT_EQ(refresh(dst(), src()), dst());
  for (const auto& [name, plant] : stamps) {
    SCOPED_TRACE(name);
    mark_icon();
    // The stamp written by the previous refresh is removed before the new one is planted.
    fs::remove(stamp());
    plant();
    testkit::within_a_minute([&] { EXPECT_EQ(refresh(dst(), src()), dst()); }, {});
    EXPECT_FALSE(icon_is_marked());
  }
}

TEST_F(RefreshTest, UnwritableDestinationIsReportedAndAnswersNone) {
  const auto blocked = sandbox.root() / "file-not-folder";
  testkit::write_text(blocked, "");
  testing::internal::CaptureStderr();
  // The icon's folder would have to sit under a regular file, so nothing can be written and the
  // answer is none.
  EXPECT_EQ(refresh(blocked / "app-icon.png", src()), std::nullopt);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[launcher] app icon from "), std::string::npos);
}

TEST(Key, PathAndModificationNanoseconds) {
  testkit::TempDir dir;
  const auto file = dir.path() / "icon.png";
  EXPECT_EQ(app_icon::key(std::nullopt), "");
  // A missing file still gets a key, with time 0.
  EXPECT_EQ(app_icon::key(file), file.string() + "@0");
  testkit::write_text(file, "x");
  // UTIME_OMIT keeps the access time, and the modification time becomes 1700000000 s and 123456789
  // ns, which gives the key's digits.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(app_icon::key(file), file.string() + "@1700000000123456789");
}

}  // namespace
