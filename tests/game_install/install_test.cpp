/*
 * Tests game_install::resolve_install and built_install on folders built in a sandbox, either
 * holding an install.json manifest that is read strictly or a dev checkout made by
 * testkit::make_checkout. The fixture's resolve_manifest writes the given text as the manifest and
 * resolves the folder, so manifest cases differ only in that text. Manifest refusals are checked
 * for a prefix of the manifest path and a colon; other errors are compared whole. built_install is
 * checked as resolve_install plus a check that the executable exists.
 */
#include "game_install/install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/settings.h"
#include "fixtures.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace {

class InstallTest : public testkit::SandboxTest {
 protected:
  // Every test works in the install folder under the sandbox root.
  fs::path dir() const { return sandbox.root() / "install"; }

  // Creates the folder if needed and overwrites install.json, so a test may call it more than
  // once.
  std::expected<game_install::InstallInfo, std::string> resolve_manifest(const std::string& text) {
    fs::create_directories(dir());
    testkit::write_text(dir() / "install.json", text);
    return game_install::resolve_install(dir());
  }
};

// An empty object gives a default record with only layout set, to install; a full one maps each
// snake_case key to a camelCase JSON key, drops the unknown extra key, and gets layout from the
// resolver, not the manifest.
TEST_F(InstallTest, ManifestFillsTheRecordByItsKeys) {
  auto empty = resolve_manifest("{}");
  ASSERT_TRUE(empty) << empty.error();
  game_install::InstallInfo expected;
  expected.layout = "install";
  EXPECT_EQ(*empty, expected);

  auto full = resolve_manifest(R"({"title":"T","app_ver":"01.03","port_dir":"p","run_sh":"r","executable":"e",
    "vfs":"v","dev_flash":"d","icon":"i","background":"b","toolkit_commit":"tc","port_commit":"pc",
    "built_at":"ba","extra":{"kept":false}} )");
  ASSERT_TRUE(full) << full.error();
  // Keys come out in to_json's own order, not the manifest's: builtAt, portCommit, then
  // toolkitCommit last.
  EXPECT_EQ(game_install::to_json(*full).dump(),
            R"({"layout":"install","title":"T","appVer":"01.03","portDir":"p","runSh":"r","executable":"e",)"
            R"("vfs":"v","devFlash":"d","icon":"i","background":"b","builtAt":"ba","portCommit":"pc",)"
            R"("toolkitCommit":"tc"})");
}

TEST_F(InstallTest, BadManifestsNameTheFile) {
  const std::string prefix = (dir() / "install.json").string() + ": ";
  // Each text is refused for its own reason: a repeated key, a second value after the object, a
  // wrong type, a null, an array, an unclosed object, no text at all, and a byte that is never
  // valid UTF-8; each error must carry more than the path prefix.
  for (const std::string text : {
           R"({"title":"a","title":"b"})",
           R"({"title":"a"} {"title":"b"})",
           R"({"title":3})",
           R"({"icon":null})",
           R"(["title"])",
           R"({"title":"a")",
           "",
           "{\"title\":\"\xff\"}",
       }) {
    auto info = resolve_manifest(text);
    ASSERT_FALSE(info) << text;
    EXPECT_TRUE(info.error().starts_with(prefix)) << info.error();
    EXPECT_GT(info.error().size(), prefix.size()) << text;
  }
}

TEST_F(InstallTest, OnlyTheManifestsOwnKeysMayNotRepeat) {
  // Unknown keys are skipped without checks, even when repeated or holding repeated keys
  // themselves; only the manifest's own fields are checked for repeats.
  auto skipped = resolve_manifest(R"({"title":"T","extra":1,"extra":{"a":1,"a":2},"port_commit":"pc"})");
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_EQ(skipped->title, "T");
  EXPECT_EQ(skipped->port_commit, "pc");

  const std::string prefix = (dir() / "install.json").string() + ": ";
  // Positions are 1-based: column 20 is the closing quote of the second title key, and in the next
  // case, built with length 16 so the NUL and the {} after it stay in the string, column 14 is the
  // NUL right after the 13-character object.
  EXPECT_EQ(resolve_manifest(R"({"title":"a","title":"b"})").error(),
            prefix + "duplicate field `title` at line 1 column 20");
  // A NUL byte ends nothing: what follows it is trailing text.
  EXPECT_EQ(resolve_manifest(std::string("{\"title\":\"a\"}\0{}", 16)).error(),
            prefix + "NUL byte at line 1 column 14");
}

// With every permission removed the read fails with the system's permission text; it runs through
// sandbox.unprivileged because a superuser could still read the file.
TEST_F(InstallTest, UnreadableManifestGivesTheSystemsText) {
  ASSERT_TRUE(resolve_manifest("{}"));
  fs::permissions(dir() / "install.json", fs::perms::none);
  EXPECT_EQ(sandbox.unprivileged([&] {
    auto install = game_install::resolve_install(dir());
    return install ? std::string("resolved") : install.error();
  }),
            (dir() / "install.json").string() + ": Permission denied");
}

// With both a manifest and a checkout in one folder, layout is install and the title comes from
// the manifest.
TEST_F(InstallTest, ManifestWinsOverACheckoutInTheSameFolder) {
  testkit::make_checkout(dir());
  auto info = resolve_manifest(R"({"title":"from manifest"})");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->layout, "install");
  EXPECT_EQ(info->title, "from manifest");
}

// The checkout's parent, its port folder, and the port folder with a trailing slash all resolve to
// the same dev record, with port_dir given without the trailing slash.
TEST_F(InstallTest, CheckoutIsFoundFromItsParentAndFromItself) {
  testkit::make_checkout(dir());
  const std::string vfs = (dir() / "quorvane2/vfs").string();
  for (const fs::path& picked : {dir(), dir() / "quorvane2-lle", dir() / "quorvane2-lle/"}) {
    auto info = game_install::resolve_install(picked);
    ASSERT_TRUE(info) << picked << ": " << info.error();
    EXPECT_EQ(info->layout, "dev");
    EXPECT_EQ(info->title, "quORVANE 2");
    EXPECT_EQ(info->app_ver, "01.03");
    EXPECT_EQ(info->port_dir, (dir() / "quorvane2-lle").string());
    EXPECT_EQ(info->run_sh, (dir() / "quorvane2-lle/run.sh").string());
    EXPECT_EQ(info->executable, (dir() / "quorvane2-lle/build/Quorvane2Recomp").string());
    EXPECT_EQ(info->vfs, vfs);
    // dev_flash comes from the home folder's rpcs3 path, not from the checkout.
    EXPECT_EQ(info->dev_flash, (sandbox.home() / "Library/Application Support/rpcs3/dev_flash").string());
    EXPECT_EQ(info->icon, vfs + "/PS3_GAME/ICON0.PNG");
    EXPECT_EQ(info->background, vfs + "/PS3_GAME/PIC1.PNG");
    // Build time and both commits stay empty for a checkout; joining them checks all three in one
    // comparison.
    EXPECT_EQ(info->built_at + info->port_commit + info->toolkit_commit, "");
  }
}

// When the bare binary and the .app bundle form both exist, executable points inside the bundle.
TEST_F(InstallTest, CheckoutExecutablePrefersTheAppBundleForm) {
  testkit::make_checkout(dir(), {.built = true, .app_bundle_form = true});
  testkit::write_executable(dir() / "quorvane2-lle/build/Quorvane2Recomp", "#!/bin/sh\n");
  auto info = game_install::resolve_install(dir());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->executable,
            (dir() / "quorvane2-lle/build/Quorvane2Recomp.app/Contents/MacOS/Quorvane2Recomp").string());
}

// Without a PARAM.SFO the checkout still resolves, with title and app_ver left empty.
TEST_F(InstallTest, CheckoutWithoutParamSfoHasNoTitle) {
  testkit::make_checkout(dir(), {.param_sfo = false});
  auto info = game_install::resolve_install(dir());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->title, "");
  EXPECT_EQ(info->app_ver, "");
}

// Without a manifest or checkout the error names the folder; an unbuilt checkout names the missing
// executable and says not built yet.
TEST_F(InstallTest, MissingInstallsSayWhatIsMissing) {
  EXPECT_EQ(game_install::resolve_install(dir()).error(), dir().string() + ": no install.json");
  testkit::make_checkout(dir(), {.built = false});
  EXPECT_EQ(game_install::resolve_install(dir()).error(),
            (dir() / "quorvane2-lle/build/Quorvane2Recomp").string() + ": not built yet");
}

// An empty path resolves against the current folder and the error keeps the empty path, leaving
// just ': no install.json'. The working folder is restored before any check, so a failed ASSERT
// cannot leave it changed for later tests.
TEST_F(InstallTest, EmptyFolderMeansTheWorkingFolder) {
  const fs::path before = fs::current_path();
  fs::create_directories(dir());
  fs::current_path(dir());
  auto missing = game_install::resolve_install("");
  testkit::write_text(dir() / "install.json", R"({"title":"here"})");
  auto found = game_install::resolve_install("");
  fs::current_path(before);
  EXPECT_EQ(missing.error(), ": no install.json");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->title, "here");
}

// No manifest gives resolve_install's error; an empty manifest has an empty executable, so the
// error starts with ': not built'; removing a real install's executable makes the error name its
// path.
TEST_F(InstallTest, BuiltInstallNeedsTheExecutable) {
  core::Settings settings = core::Settings::defaults();
  settings.install_dir = dir().string();
  EXPECT_EQ(game_install::built_install(settings).error(), dir().string() + ": no install.json");

  ASSERT_TRUE(resolve_manifest("{}"));
  EXPECT_EQ(game_install::built_install(settings).error(), ": not built");

  auto install = testkit::make_install(dir());
  auto built = game_install::built_install(settings);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->executable, install.executable.string());
  EXPECT_EQ(built->title, "quORVANE 2");

  fs::remove(install.executable);
  EXPECT_EQ(game_install::built_install(settings).error(), install.executable.string() + ": not built");
}

}  // namespace
