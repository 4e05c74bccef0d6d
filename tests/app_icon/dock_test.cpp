/*
 * Exercises how the launcher shows the composed game icon in the Dock. sync_dock_icon composes the
 * icon from the user's copy and compares its key with state.icon_key; only when they differ does
 * it store the new key and post a Dock step to the main loop. drain_main_loop runs the posted
 * steps, and shell.dock_icons lists every picture the shell was given, with nullopt for the
 * default icon. apply_dock_icon reads and decodes the file before posting, so the main thread only
 * receives a picture. The last tests cover how icon_source picks its file and how game_window_icon
 * rewrites launch variables.
 */
#include <functional>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "app_icon/dock.h"
#include "app_icon/game_icon.h"
#include "app_icon/refresh.h"
#include "core/settings.h"
#include "graphics/png.h"
#include "pictures.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using Icons = std::vector<std::optional<graphics::RgbaImage>>;

class DockTest : public AppTest {
 protected:
  fs::path copy() const { return sandbox.root() / "copy"; }
  void SetUp() override {
    AppTest::SetUp();
    // Every test gets a copy with a 1 × 1 ICON0.PNG to compose from.
    make_icon_copy(copy(), 1, 2, 3);
  }

  /// The picture in a PNG file, as the Dock is given it.
  static graphics::RgbaImage picture_in(const fs::path& png) {
    auto picture = graphics::decode_png(testkit::read_text(png));
    EXPECT_TRUE(picture) << picture.error();
    return picture.value_or(graphics::RgbaImage{});
  }

  /// Keeps the main loop busy until the answer's promise is set.
  std::promise<void> hold_main_loop() {
    std::promise<void> release;
    // The future is shared because std::function needs a copyable callable, and a plain
    // std::future can only be moved.
    shell.post_to_main([held = release.get_future().share()] { held.wait(); });
    return release;
  }
};

// Two further syncs of an unchanged file post nothing. Pushing the modification time forward by 5
// s changes the key, which holds that time, so the same picture is posted again.
TEST_F(DockTest, NewKeyIsAppliedOnceAndEqualKeysDoNothing) {
  write_settings(true, {copy()});
  app_icon::sync_dock_icon(app);
  drain_main_loop();
  const graphics::RgbaImage icon = picture_in(composed());
  EXPECT_EQ(icon.width, 1024u);
  EXPECT_EQ(shell.dock_icons(), (Icons{icon}));
  // The key is taken from the composed file, not from the source copy.
  EXPECT_EQ(state.icon_key.get(), app_icon::key(composed()));

  app_icon::sync_dock_icon(app);
  app_icon::sync_dock_icon(app);
  drain_main_loop();
  EXPECT_EQ(shell.dock_icons(), (Icons{icon}));

  // A rewritten icon file is a new key.
  fs::last_write_time(composed(), fs::last_write_time(composed()) + std::chrono::seconds(5));
  app_icon::sync_dock_icon(app);
  drain_main_loop();
  EXPECT_EQ(shell.dock_icons(), (Icons{icon, icon}));
}

TEST_F(DockTest, GameIconOffReturnsToTheDefaultIcon) {
  write_settings(true, {copy()});
  app_icon::sync_dock_icon(app);
  write_settings(false, {copy()});
  app_icon::sync_dock_icon(app);
  app_icon::sync_dock_icon(app);
  drain_main_loop();
  // Two syncs with the setting off give one default entry: the first clears the key to "", and the
  // second then finds nothing changed.
  EXPECT_EQ(shell.dock_icons(), (Icons{picture_in(composed()), std::nullopt}));
  EXPECT_EQ(state.icon_key.get(), "");
}

TEST_F(DockTest, StartWithGameIconOffChangesNothing) {
  write_settings(false, {copy()});
  app_icon::sync_dock_icon(app);
  drain_main_loop();
  EXPECT_TRUE(shell.dock_icons().empty());
  // With the key already empty, nothing is composed and nothing is posted.
  EXPECT_FALSE(fs::exists(composed()));
}

TEST_F(DockTest, SyncRunsOnAThreadOfItsOwn) {
  write_settings(true, {copy()});
  app_icon::sync_app_icon(app);
  runtime.wait_for_threads();
  drain_main_loop();
  EXPECT_EQ(shell.dock_icons(), (Icons{picture_in(composed())}));
  EXPECT_EQ(state.icon_key.get(), app_icon::key(composed()));
}

TEST_F(DockTest, ClosedMainLoopDropsTheChangeButKeepsTheKey) {
  write_settings(true, {copy()});
  stop_main_loop();
  app_icon::sync_dock_icon(app);
  EXPECT_TRUE(shell.dock_icons().empty());
  // The key is stored even though the main loop refused the step.
  EXPECT_EQ(state.icon_key.get(), app_icon::key(composed()));
}

TEST_F(DockTest, UnreadableIconGoesBackToTheDefault) {
  app_icon::apply_dock_icon(app, sandbox.root() / "gone.png");
  drain_main_loop();
  EXPECT_EQ(shell.dock_icons(), (Icons{std::nullopt}));
}

TEST_F(DockTest, TheFileIsReadOnceAndTheMainThreadGetsItsPicture) {
  const fs::path png = sandbox.root() / "icon.png";
  // A 3 × 2 picture with alpha 128 must reach the Dock unchanged.
  const auto picture = pictures::solid(3, 2, 10, 20, 30, 128);
  pictures::write_file(png, picture);

  // The file goes while the Dock step waits for the main thread: the step
  // still shows what was read.
  std::promise<void> release = hold_main_loop();
  app_icon::apply_dock_icon(app, png);
  fs::remove(png);
  release.set_value();
  drain_main_loop();
  EXPECT_EQ(shell.dock_icons(), (Icons{picture}));
}

TEST_F(DockTest, FileThatIsNoPictureLeavesTheDockAndNamesTheFile) {
  const fs::path png = sandbox.root() / "icon.png";
  testkit::write_text(png, "not a picture");
  const std::string why = graphics::decode_png("not a picture").error();
  testing::internal::CaptureStderr();
  app_icon::apply_dock_icon(app, png);
  drain_main_loop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[launcher] app icon: " + png.string() + ": " + why + "\n");
  // A missing file resets the Dock to the default icon. A file that fails to decode leaves the
  // Dock untouched instead, and logs its path with the decoder's reason.
  EXPECT_TRUE(shell.dock_icons().empty());
}

/// A shell that shows no Dock icon and says why; it runs each step at once, as its own main thread.
class DockRefusingShell final : public core::Shell {
 public:
  void emit(std::string_view, platform::Json) override {}
  // Runs the step on the calling thread and reports it as posted, so apply_dock_icon finishes its
  // Dock step before it returns and no drain is needed.
  bool post_to_main(std::function<void()> fn) override {
    fn();
    return true;
  }
  void quit(int) override {}
  void restart() override {}
  std::optional<fs::path> resource_dir() const override { return std::nullopt; }
  // Refuses both a picture and the default icon, each with its own reason.
  std::optional<std::string> set_dock_icon(const std::optional<graphics::RgbaImage>& picture) override {
    if (picture) return "AppKit could not read the composed image";
    return "the window is closed";
  }
  std::string bundle_identifier() const override { return "org.example.launcher"; }
  std::string version() const override { return "1.0"; }
  bool on_main_thread() const override { return true; }
};

TEST_F(DockTest, WhatTheShellCannotShowIsReportedInOneLineEach) {
  DockRefusingShell refusing;
  core::App refused{refusing, state, runtime};
  const fs::path png = sandbox.root() / "icon.png";
  pictures::write_file(png, pictures::solid(1, 1, 1, 2, 3, 255));
  testing::internal::CaptureStderr();
  app_icon::apply_dock_icon(refused, png);
  app_icon::apply_dock_icon(refused, std::nullopt);
  // Shell refusals are logged without the file path, one line per call.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[launcher] app icon: AppKit could not read the composed image\n"
            "[launcher] app icon: the window is closed\n");
}

TEST_F(DockTest, IconSourcePrefersTheBuiltInstallsIcon) {
  auto settings = core::Settings::defaults();
  // The surrounding spaces and the newline are trimmed off the game path.
  settings.game_paths = {"  " + copy().string() + "\n"};
  EXPECT_EQ(app_icon::icon_source(settings), copy() / "ICON0.PNG");

  const fs::path install = sandbox.root() / "install";
  fs::create_directories(install);
  pictures::write_file(install / "icon.png", pictures::solid(1, 1, 9, 9, 9, 255));
  // The install folder's install.json names the icon. While that file exists it is preferred; once
  // it is gone, the copy's ICON0.PNG is used again.
  platform::Json manifest = {{"layout", "install"}, {"icon", (install / "icon.png").string()}};
  testkit::write_text(install / "install.json", manifest.dump());
  settings.install_dir = install.string();
  EXPECT_EQ(app_icon::icon_source(settings), install / "icon.png");

  fs::remove(install / "icon.png");
  EXPECT_EQ(app_icon::icon_source(settings), copy() / "ICON0.PNG");
  settings.game_paths = {};
  EXPECT_EQ(app_icon::icon_source(settings), std::nullopt);
}

TEST_F(DockTest, GameWindowIconReplacesOnlyExactGameValues) {
  auto settings = core::Settings::defaults();
  settings.game_paths = {copy().string()};
  // Only pairs whose name is exactly the window-icon variable and whose value is exactly "game"
  // are rewritten, which are indexes 0 and 4. "Game", another name and an explicit path stay as
  // they are, and order and duplicates are kept.
  const core::EnvPairs given = {{"PS3_WINDOW_ICON", "game"},
                                {"PS3_WINDOW_ICON", "Game"},
                                {"OTHER", "game"},
                                {"PS3_WINDOW_ICON", "/my/icon.png"},
                                {"PS3_WINDOW_ICON", "game"}};

  settings.game_icon = false;  // no composed icon: everything stays
  core::EnvPairs env = given;
  app_icon::game_window_icon(settings, env);
  EXPECT_EQ(env, given);

  settings.game_icon = true;
  app_icon::game_window_icon(settings, env);
  core::EnvPairs want = given;
  want[0].second = composed().string();
  want[4].second = composed().string();
  EXPECT_EQ(env, want);
}

}  // namespace
