/*
 * Tests the command that gives the packaged app a custom Finder icon. finder_icon_for composes the
 * icon from the user's copy, even with the game-icon setting off. Then, on the main loop, it
 * writes the icon into the bundle as an "Icon\r" file or removes that file, and answers whether
 * the bundle has a custom icon afterwards. finder_icon does the same for the bundle that the
 * running program sits in. A probe program copied into a bundle shows that lookup working from a
 * real executable's location.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "app_icon/commands.h"
#include "app_icon/finder.h"
#include "pictures.h"
#include "platform/bundle.h"

namespace {

namespace fs = std::filesystem;

class FinderTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Laid out as the install step lays out the packaged app.
    fs::create_directories(bundle() / "Contents/MacOS");
    fs::create_directories(bundle() / "Contents/Resources");
    // An empty program file in Contents/MacOS lets bundle_above recognise the bundle.
    testkit::write_text(bundle() / "Contents/MacOS/quorvane2-recomp", "");
    make_icon_copy(copy(), 40, 50, 60);
  }
  fs::path bundle() const { return sandbox.root() / "Apps/quORVANE 2 Recomp.app"; }
  fs::path copy() const { return sandbox.root() / "copy"; }
  fs::path icon_file() const { return bundle() / "Icon\r"; }
};

TEST_F(FinderTest, SetsAndRemovesTheBundlesIconFile) {
  write_settings(false, {copy()});  // the command composes even with gameIcon off
  ASSERT_EQ(platform::bundle_above(bundle() / "Contents/MacOS/quorvane2-recomp"), bundle());

  EXPECT_EQ(app_icon::finder_icon_for(app, bundle(), true), true);
  ASSERT_TRUE(fs::is_regular_file(icon_file()));
  // The Icon\r file holds the composed icon's exact bytes.
  EXPECT_EQ(testkit::read_text(icon_file()), testkit::read_text(composed()));

  EXPECT_EQ(app_icon::finder_icon_for(app, bundle(), false), false);
  EXPECT_FALSE(fs::exists(icon_file()));
  // Clearing when no icon is set is not an error and still answers false.
  EXPECT_EQ(app_icon::finder_icon_for(app, bundle(), false), false);
}

TEST_F(FinderTest, PackagedLauncherFindsItsBundleAndChangesItsIcon) {
  write_settings(false, {copy()});
  // Laid out as the install step does: the program in Contents/MacOS beside
  // Info.plist and Resources.
  const fs::path program = bundle() / "Contents/MacOS/quorvane2-recomp";
  // The probe is copied into Contents/MacOS so that its own location lies inside the bundle; run
  // from its build place, it finds no bundle.
  fs::copy_file(FINDER_ICON_PROBE, program, fs::copy_options::overwrite_existing);
  fs::permissions(program, fs::perms(0755));
  testkit::write_text(bundle() / "Contents/Info.plist", "<plist version=\"1.0\"><dict/></plist>\n");

  auto set = testkit::run({program.string(), "set"});
  EXPECT_EQ(set.out, "true\n") << set.err;
  EXPECT_TRUE(fs::is_regular_file(icon_file()));
  auto clear = testkit::run({program.string(), "clear"});
  EXPECT_EQ(clear.out, "false\n") << clear.err;
  EXPECT_FALSE(fs::exists(icon_file()));

  auto outside = testkit::run({FINDER_ICON_PROBE, "set"});
  EXPECT_EQ(outside.out, "error: the launcher is not running from an .app (development build)\n") << outside.err;
}

TEST_F(FinderTest, RefusesWithoutAnIconOrABundle) {
  write_settings(true, {});
  // With no game paths there is no icon to compose.
  EXPECT_EQ(app_icon::finder_icon_for(app, bundle(), true).error(), "no ICON0.PNG from your copy yet");
  EXPECT_EQ(app_icon::finder_icon_for(app, std::nullopt, true).error(),
            "the launcher is not running from an .app (development build)");
  // The tests themselves do not run from a bundle.
  EXPECT_EQ(app_icon::finder_icon(app, false).error(), "the launcher is not running from an .app (development build)");
}

TEST_F(FinderTest, ClosedMainLoopIsAnswered) {
  write_settings(true, {copy()});
  stop_main_loop();
  // The file step runs on the main loop, so with the loop stopped the command answers
  // main_thread_gone and the bundle keeps no icon file.
  EXPECT_EQ(app_icon::finder_icon_for(app, bundle(), true).error(), app_icon::main_thread_gone);
  EXPECT_FALSE(fs::exists(icon_file()));
}

TEST_F(FinderTest, SetFinderIconFailures) {
  const fs::path png = sandbox.root() / "icon.png";
  pictures::write_file(png, pictures::solid(1, 1, 1, 1, 1, 255));
  // A missing picture is reported as its path with the system's error text. A bundle that does not
  // exist gets the write-permission hint, and text that is no picture fails and leaves no Icon\r
  // behind.
  EXPECT_EQ(app_icon::set_finder_icon(bundle(), sandbox.root() / "none.png").error(),
            (sandbox.root() / "none.png").string() + ": No such file or directory");
  const fs::path missing = sandbox.root() / "Gone.app";
  EXPECT_EQ(app_icon::set_finder_icon(missing, png).error(),
            missing.string() + ": macOS did not change the icon (is the app in a folder you can write to?)");
  const fs::path text = sandbox.root() / "text.png";
  testkit::write_text(text, "not a picture");
  EXPECT_FALSE(app_icon::set_finder_icon(bundle(), text));
  EXPECT_FALSE(fs::exists(icon_file()));
}

TEST_F(FinderTest, CommandRowDecodesSet) {
  const auto& table = app_icon::commands();
  // The table's finder_icon row reads its "set" argument from JSON. With the argument, the command
  // runs and, outside a bundle, answers the development-build error; without it, the error names
  // the missing key.
  auto answer = shell.invoke(table, app, "finder_icon", {{"set", true}}).get();
  ASSERT_FALSE(answer.result);
  EXPECT_EQ(answer.result.error(), "the launcher is not running from an .app (development build)");
  auto missing = shell.invoke(table, app, "finder_icon", platform::Json::object()).get();
  ASSERT_FALSE(missing.result);
  EXPECT_NE(missing.result.error().find("set"), std::string::npos) << missing.result.error();
}

}  // namespace
