/*
 * Drives create_play_shortcut_from, which writes the Play bundle to the sandbox Desktop for a
 * launcher running from an .app. ShortcutTest makes a fake launcher bundle with an icon and a game
 * copy holding PARAM.SFO and a one-pixel ICON0.PNG. write_settings then picks either the
 * launcher's icon or the composed icon at app-icon.png; the composed one goes into the bundle's
 * Icon\r file. The cases cover both icons, a refused custom icon, a foreign folder at the name,
 * running outside a bundle and a closed main loop.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "app_icon/finder.h"
#include "graphics/png.h"
#include "platform/json.h"
#include "play_shortcut/bundle_writer.h"
#include "play_shortcut/commands.h"
#include "play_shortcut/shortcut.h"
#include "running_app.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

class ShortcutTest : public testkit::RunningAppTest {
 protected:
  void SetUp() override {
    RunningAppTest::SetUp();
    fs::create_directories(launcher() / "Contents/MacOS");
    fs::create_directories(launcher() / "Contents/Resources");
    testkit::write_text(launcher() / "Contents/Resources/icon.icns", "launcher icns");
    make_copy();
  }
  fs::path launcher() const { return sandbox.root() / "Applications/quORVANE 2 Recomp.app"; }
  fs::path shortcut() const { return sandbox.home() / "Desktop/Play quORVANE 2.app"; }
  fs::path copy() const { return sandbox.root() / "copy"; }
  fs::path composed() const { return sandbox.data_root() / "app-icon.png"; }

  void make_copy() {
    fs::create_directories(copy());
    testkit::write_text(copy() / "PARAM.SFO", "PSF");
    // One opaque pixel, encoded as PNG, from which an icon can be composed.
    graphics::RgbaImage pixel{.data = {90, 80, 70, 255}, .width = 1, .height = 1};
    testkit::write_text(copy() / "ICON0.PNG", *graphics::encode_png(pixel));
  }

  void write_settings(bool game_icon) {
    // Only gameIcon and gamePaths are set; the one path is the copy that make_copy filled.
    platform::Json settings = {{"gameIcon", game_icon}, {"gamePaths", {copy().string()}}};
    fs::create_directories(sandbox.data_root());
    testkit::write_text(sandbox.data_root() / "launcher.json", settings.dump());
  }
};

TEST_F(ShortcutTest, WritesTheDesktopBundleWithTheLaunchersIcon) {
  write_settings(false);
  auto path = play_shortcut::create_play_shortcut_from(app, launcher());
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, shortcut().string());
  EXPECT_TRUE(play_shortcut::is_ours(shortcut(), shell.bundle_identifier(), play_shortcut::Kind::play));
  // With gameIcon off, the launcher's icon.icns is copied byte for byte into the bundle.
  EXPECT_EQ(testkit::read_text(shortcut() / "Contents/Resources/AppIcon.icns"), "launcher icns");
  EXPECT_EQ(fs::status(shortcut() / "Contents/MacOS/play").permissions() & fs::perms::mask, fs::perms(0755));
  EXPECT_FALSE(fs::exists(shortcut() / "Icon\r"));  // gameIcon off: the launcher's own icon
}

TEST_F(ShortcutTest, GameIconOnGivesTheShortcutTheComposedIcon) {
  write_settings(true);
  ASSERT_TRUE(play_shortcut::create_play_shortcut_from(app, launcher()));
  ASSERT_TRUE(fs::exists(shortcut() / "Icon\r"));
  // The custom icon file holds exactly the bytes of the composed file in the data folder.
  EXPECT_EQ(testkit::read_text(shortcut() / "Icon\r"), testkit::read_text(composed()));

  // A second call replaces the bundle as a whole.
  write_settings(false);
  ASSERT_TRUE(play_shortcut::create_play_shortcut_from(app, launcher()));
  // The rebuilt bundle has no Icon\r, because nothing from the old bundle is kept.
  EXPECT_FALSE(fs::exists(shortcut() / "Icon\r"));
}

TEST_F(ShortcutTest, RefusedFinderIconIsOnlyALine) {
  write_settings(true);
  ASSERT_TRUE(play_shortcut::create_play_shortcut_from(app, launcher()));
  // The stamp still matches the copy, so this stays the composed icon.
  testkit::write_text(composed(), "not a picture");
  testing::internal::CaptureStderr();
  auto path = play_shortcut::create_play_shortcut_from(app, launcher());
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, shortcut().string());
  // The icon failure is only a stderr line: the call still succeeds with the bundle path, and no
  // Icon\r is left.
  EXPECT_EQ(err, "[launcher] Play shortcut icon: " + shortcut().string() +
                     ": macOS did not change the icon (is the app in a folder you can write to?)\n");
  EXPECT_FALSE(fs::exists(shortcut() / "Icon\r"));
}

TEST_F(ShortcutTest, ForeignFolderOfThatNameIsRefused) {
  write_settings(false);
  fs::create_directories(shortcut() / "Contents");
  auto path = play_shortcut::create_play_shortcut_from(app, launcher());
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), shortcut().string() + ": something else already has that name");
  // Nothing was built inside the foreign folder.
  EXPECT_FALSE(fs::exists(shortcut() / "Contents/MacOS"));
}

TEST_F(ShortcutTest, OutsideABundleNothingIsWritten) {
  // A nullopt launcher path means no .app, so the call fails before writing anything.
  auto path = play_shortcut::create_play_shortcut_from(app, std::nullopt);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "the launcher is not running from an .app (development build)");
  // Through the command row too: the tests do not run from a bundle.
  const auto table = play_shortcut::commands();
  // invoke returns a future; get waits for the command's answer.
  auto answer = shell.invoke(table, app, "create_play_shortcut", platform::Json::object()).get();
  ASSERT_FALSE(answer.result);
  EXPECT_EQ(answer.result.error(), "the launcher is not running from an .app (development build)");
  // Not even the Desktop folder is created.
  EXPECT_FALSE(fs::exists(sandbox.home() / "Desktop"));
}

TEST_F(ShortcutTest, ClosedMainLoopFailsAfterTheBundleIsWritten) {
  write_settings(true);
  // The bundle is written first, then the icon step needs the main loop and fails with
  // app_icon::main_thread_gone, so the script is on disk despite the error.
  stop_main_loop();
  auto path = play_shortcut::create_play_shortcut_from(app, launcher());
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), app_icon::main_thread_gone);
  EXPECT_TRUE(fs::exists(shortcut() / "Contents/MacOS/play"));
}

}  // namespace
