/*
 * Checks how the platform code finds the app bundle that a program runs from, and how copy_art
 * picks a copy's artwork, all inside a sandbox "apps" folder. bundle_above walks up from an
 * executable path to the nearest folder whose name ends in ".app" exactly as written and that
 * holds a Contents folder. has_finder_icon looks for an existing "Icon\r" file directly in the
 * folder it is given. copy_art takes the first listed folder whose game folder has an icon.
 */
#include "platform/bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_icon/copy_art.h"
#include "fixtures.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace {

class BundleTest : public testkit::SandboxTest {
 protected:
  fs::path root() const { return sandbox.root() / "apps"; }
};

TEST_F(BundleTest, BundleIsTheNearestAppFolderWithContents) {
  struct Case {
    std::string name;
    std::string contents_of;  // the folder given a Contents folder ("" for none)
    std::string executable;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"a packaged launcher", "Launcher.app", "Launcher.app/Contents/MacOS/quorvane2-recomp", "Launcher.app"},
      {"the nearest of two", "Outer.app/Contents/Resources/Inner.app",
       "Outer.app/Contents/Resources/Inner.app/Contents/MacOS/x", "Outer.app/Contents/Resources/Inner.app"},
      {"capital extension", "Launcher.APP", "Launcher.APP/Contents/MacOS/x", std::nullopt},
      {"no Contents folder", "", "Launcher.app/MacOS/x", std::nullopt},
      {"a development build", "", "build/quorvane2-recomp", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty tree, so Contents folders made for one case cannot satisfy
    // the next.
    fs::remove_all(root());
    if (!c.contents_of.empty()) fs::create_directories(root() / c.contents_of / "Contents");
    // Giving the outer bundle a Contents folder too shows that the walk stops at the nearest
    // match, Inner.app, and does not go on to the outermost one.
    if (c.name == "the nearest of two") fs::create_directories(root() / "Outer.app/Contents");
    // The executable itself is never created; the answer rests only on the path and on the
    // Contents folders.
    auto found = platform::bundle_above(root() / c.executable);
    if (c.expected) {
      EXPECT_EQ(found, root() / *c.expected) << c.name;
    } else {
      EXPECT_FALSE(found) << c.name;
    }
  }
}

TEST_F(BundleTest, TestProgramRunsOutsideABundle) { EXPECT_FALSE(platform::app_bundle()); }

TEST_F(BundleTest, FinderIconIsTheIconFileInside) {
  const fs::path bundle = root() / "Launcher.app";
  fs::create_directories(bundle / "Contents");
  EXPECT_FALSE(platform::has_finder_icon(bundle));
  fs::create_symlink(root() / "missing.png", bundle / "Icon\r");
  EXPECT_FALSE(platform::has_finder_icon(bundle));
  fs::remove(bundle / "Icon\r");
  testkit::write_text(bundle / "Icon\r", "");
  EXPECT_TRUE(platform::has_finder_icon(bundle));
  // The file must sit directly in the folder passed, and a name without the trailing carriage
  // return does not count.
  EXPECT_FALSE(platform::has_finder_icon(bundle / "Contents"));
  fs::remove(bundle / "Icon\r");
  testkit::write_text(bundle / "Icon", "");
  EXPECT_FALSE(platform::has_finder_icon(bundle));
}

TEST_F(BundleTest, CopyArtTakesTheFirstCopyWithAnIcon) {
  const fs::path no_icon = testkit::make_copy(root() / "first/QZRV41729", {.art = false});
  const fs::path disc_like = root() / "second/QZRV41729";
  testkit::make_copy(disc_like, {.art = false});
  fs::create_directories(disc_like / "PS3_GAME");
  testkit::write_text(disc_like / "PS3_GAME/ICON0.PNG", "png");
  const fs::path both = testkit::make_copy(root() / "third/QZRV41729");
  fs::create_directories(both / "PS3_GAME");
  testkit::write_text(both / "PS3_GAME/ICON0.PNG", "png");
  testkit::write_text(root() / "a file", "");

  using Art = app_icon::CopyArt;
  EXPECT_EQ(app_icon::copy_art({}), Art{});
  EXPECT_EQ(app_icon::copy_art({(root() / "missing").string(), (root() / "a file").string(), no_icon.string()}), Art{});
  // Entries are trimmed of surrounding whitespace and name the folder that holds the game folder.
  // A copy whose only icon lies in the nested subfolder still wins, and its picture path lies
  // beside that icon.
  EXPECT_EQ(app_icon::copy_art({" " + (root() / "first").string(), "\t" + (root() / "second").string() + " "}),
            (Art{(disc_like / "PS3_GAME/ICON0.PNG").string(), (disc_like / "PS3_GAME/PIC1.PNG").string()}));
  // Order decides between two usable copies, and within one copy the top-level ICON0.PNG is
  // preferred to the nested one.
  EXPECT_EQ(app_icon::copy_art({(root() / "third").string(), (root() / "second").string()}),
            (Art{(both / "ICON0.PNG").string(), (both / "PIC1.PNG").string()}));
}

}  // namespace
