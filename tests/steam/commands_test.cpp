/*
 * Tests for the Steam commands: status, add, remove and quit, run through the shell or called
 * directly. The tests use a sandboxed HOME, an unpacked launcher bundle and fake pgrep and
 * osascript programs. Adding writes a Steam-kind play bundle under the data folder and puts its
 * entry, with artwork taken from a remembered game copy, in each account's shortcuts.vdf, one
 * account after another. A running Steam, a foreign bundle or a broken account stops the run, and
 * earlier accounts keep what was done to them. The last test checks that add and remove never
 * overlap.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/settings.h"
#include "fixtures.h"
#include "graphics/png.h"
#include "play_shortcut/bundle_writer.h"
#include "running_app.h"
#include "steam/commands.h"
#include "steam/library.h"
#include "steam/store.h"
#include "steam_fixture.h"
#include "vdf/vdf.h"

namespace {

namespace fs = std::filesystem;
using namespace steam_test;
using namespace vdf_bytes;

class CommandsTest : public testkit::RunningAppTest {
 protected:
  // The launcher bundle gets an icon file, which steam_add copies into the play bundle as
  // AppIcon.icns.
  void SetUp() override {
    RunningAppTest::SetUp();
    platform::set_programs(sandbox.fake_programs());
    fs::create_directories(launcher() / "Contents/MacOS");
    fs::create_directories(launcher() / "Contents/Resources");
    testkit::write_text(launcher() / "Contents/Resources/icon.icns", "launcher icns");
  }

  fs::path steam() const { return sandbox.home() / "Library/Application Support/Steam"; }
  fs::path launcher() const { return sandbox.root() / "Applications/quORVANE 2 Recomp.app"; }
  fs::path bundle() const { return sandbox.data_root() / "steam/Play quORVANE 2.app"; }
  std::string id() const { return shell.bundle_identifier(); }

  // Creating userdata/<name>/config is what makes steam::users count the account.
  steam::User user(const std::string& name) const {
    const auto config = steam() / "userdata" / name / "config";
    fs::create_directories(config);
    return steam::User{name, config};
  }
  static fs::path file(const steam::User& user) { return user.config / "shortcuts.vdf"; }

  /// The user's copy with its ICON0.PNG and PIC1.PNG, remembered in the settings.
  void remember_copy() {
    // With the copy listed in launcher.json's game_paths, steam_add can draw artwork; without it
    // the result reports art false and no grid folder appears.
    const fs::path copy = testkit::make_copy(sandbox.root() / "copy");
    core::Settings settings = core::Settings::defaults();
    settings.game_paths = {copy.string()};
    fs::create_directories(sandbox.data_root());
    testkit::write_text(sandbox.data_root() / "launcher.json", core::to_json(settings).dump());
  }

  // Runs a named command through the shell and waits on the returned future, passing an empty JSON
  // object as its argument.
  core::Result invoke(const std::string& name) {
    return shell.invoke(steam::commands(), app, name, platform::Json::object()).get().result;
  }
};

TEST_F(CommandsTest, TargetIsThePlayBundlesExecutable) {
  EXPECT_EQ(steam::play_bundle(), bundle());
  const std::string exe = (bundle() / "Contents/MacOS/play").string();
  EXPECT_EQ(steam::steam_target().exe, "\"" + exe + "\"");
  EXPECT_EQ(steam::steam_target().start_dir, "\"" + (bundle() / "Contents/MacOS").string() + "\"");
}

TEST_F(CommandsTest, NothingInstalled) {
  auto status = invoke("steam_status");
  ASSERT_TRUE(status) << status.error();
  // With no Steam folder, every count is zero and every flag is false.
  EXPECT_EQ(status->dump(), R"({"available":false,"installed":false,"running":false,"users":0,"added":0})");

  // The tests do not run from an application bundle.
  auto add = invoke("steam_add");
  ASSERT_FALSE(add);
  EXPECT_EQ(add.error(), "Add to Steam needs the packaged app on macOS");
  EXPECT_FALSE(fs::exists(sandbox.data_root()));

  // Called directly with a launcher path, steam_add gets past the packaging check and fails on the
  // missing accounts.
  EXPECT_EQ(steam::steam_add(id(), launcher()).error(),
            "Steam is not installed here, or nobody has signed in to it yet");
  // Even with pgrep reporting Steam running, the missing install is the error given, and no data
  // folder is created.
  sandbox.set_env("FAKE_PGREP_RUNNING", "steam_osx");
  EXPECT_EQ(steam::steam_add(id(), launcher()).error(),
            "Steam is not installed here, or nobody has signed in to it yet");
  EXPECT_FALSE(fs::exists(sandbox.data_root()));
  sandbox.set_env("FAKE_PGREP_RUNNING", "");

  // With nothing installed, removal still succeeds and counts zero accounts.
  auto removed = invoke("steam_remove");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, platform::Json(0));
}

TEST_F(CommandsTest, AddsToEveryAccountWithArtwork) {
  remember_copy();
  const auto first = user("1000");
  const auto second = user("999");
  // The second account already has an unrelated entry at key 0, so the launcher's entry lands at
  // index 1 there.
  testkit::write_text(file(second), shortcuts_file(list("0", text("AppName", "Other"))));

  auto added = steam::steam_add(id(), launcher());
  ASSERT_TRUE(added) << added.error();
  // users counts the accounts written to; art is true because the remembered copy supplied the
  // images.
  EXPECT_EQ(steam::to_json(*added).dump(), R"({"users":2,"art":true})");

  EXPECT_TRUE(play_shortcut::is_ours(bundle(), id(), play_shortcut::Kind::steam));
  EXPECT_EQ(testkit::read_text(bundle() / "Contents/Resources/AppIcon.icns"), "launcher icns");
  const steam::Target target = steam::steam_target();
  const auto names = steam::art_names(steam::app_id(target.exe));
  // Expected pixel sizes in art_names order: portrait, landscape, hero, icon.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{600, 900}, {920, 430}, {1920, 620}, {256, 256}};
  for (const auto& account : {first, second}) {
    EXPECT_TRUE(steam::user_has(account, target));
    for (std::size_t i = 0; i < 4; ++i) {
      auto picture = graphics::decode_png(testkit::read_text(account.config / "grid" / names[i]));
      ASSERT_TRUE(picture) << names[i];
      EXPECT_EQ(std::make_pair(picture->width, picture->height), sizes[i]);
    }
  }
  auto tree = vdf::parse(testkit::read_text(file(second)));
  ASSERT_TRUE(tree);
  const auto& entry = std::get<vdf::List>(tree->get_list("shortcuts")->entries.at(1).value);
  // The entry's icon is the absolute path of that account's icon-sized grid image.
  EXPECT_EQ(std::get<vdf::Text>(entry.find("icon")->value).bytes, (second.config / "grid" / names[3]).string());

  // added counts the accounts whose file now holds the entry, here both of them.
  auto status = steam::steam_status(true);
  EXPECT_EQ(steam::to_json(status).dump(),
            R"({"available":true,"installed":true,"running":false,"users":2,"added":2})");
}

TEST_F(CommandsTest, WithoutACopyTheShortcutHasNoArtwork) {
  const auto account = user("5");
  auto added = steam::steam_add(id(), launcher());
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(steam::to_json(*added).dump(), R"({"users":1,"art":false})");
  // With no artwork, no grid folder is created for the account.
  EXPECT_FALSE(fs::exists(account.config / "grid"));
  // The launcher bundle has no icon file: the play bundle has none either.
  fs::remove(launcher() / "Contents/Resources/icon.icns");
  ASSERT_TRUE(steam::steam_add(id(), launcher()));
  EXPECT_FALSE(fs::exists(bundle() / "Contents/Resources/AppIcon.icns"));
}

TEST_F(CommandsTest, SteamRunningChangesNothing) {
  const auto account = user("1");
  const std::string original = shortcuts_file(steam_test::launcher_entry("0"));
  testkit::write_text(file(account), original);
  // A Steam-kind play bundle already exists, so a removal that went ahead would have something to
  // delete.
  ASSERT_TRUE(play_shortcut::write_kind(bundle().parent_path(), id(), std::nullopt, play_shortcut::Kind::steam));

  sandbox.set_env("FAKE_PGREP_RUNNING", "steam_osx");
  // pgrep reports steam_osx, so both commands refuse before touching anything: the shortcuts file
  // stays byte-identical, the bundle stays and no backup is made.
  EXPECT_EQ(steam::steam_add(id(), launcher()).error(), "steam-running");
  EXPECT_EQ(invoke("steam_remove").error(), "steam-running");
  EXPECT_EQ(testkit::read_text(file(account)), original);
  EXPECT_TRUE(fs::exists(bundle()));
  EXPECT_FALSE(fs::exists(account.config / "shortcuts.vdf.quorvane2-backup"));
  auto status = invoke("steam_status");
  ASSERT_TRUE(status);
  // Status still answers, and reports Steam running.
  EXPECT_EQ((*status)["running"], true);
}

TEST_F(CommandsTest, ABrokenAccountStopsAfterTheEarlierOnes) {
  const auto good = user("1");
  const auto broken = user("2");
  const auto later = user("3");
  // The first 0x08 closes the top-level list, which leaves one byte after the end, at byte 1, for
  // the parser to reject.
  testkit::write_text(file(broken), "\x08\x08");

  // Accounts are handled in order 1, 2, 3, and the first failure ends the run: account 1 is
  // written, account 2 is left as it was, account 3 never gets a file.
  EXPECT_EQ(steam::steam_add(id(), launcher()).error(), "binary VDF: data after the end at byte 1");
  EXPECT_TRUE(steam::user_has(good, steam::steam_target()));
  EXPECT_EQ(testkit::read_text(file(broken)), "\x08\x08");
  EXPECT_FALSE(fs::exists(file(later)));
  EXPECT_EQ(steam::steam_status(true).added, 1u);

  // Removal fails at the same account, but only after account 1 has already lost the entry.
  EXPECT_EQ(steam::steam_remove(id()).error(), "binary VDF: data after the end at byte 1");
  EXPECT_FALSE(steam::user_has(good, steam::steam_target()));
}

TEST_F(CommandsTest, AForeignBundleIsLeftAlone) {
  user("1");
  fs::create_directories(bundle() / "Contents");
  // An Info.plist the launcher did not write makes the bundle someone else's.
  testkit::write_text(bundle() / "Contents/Info.plist", "<plist>someone else's</plist>");

  EXPECT_EQ(steam::steam_add(id(), launcher()).error(), bundle().string() + ": something else already has that name");
  // Removal leaves the foreign bundle in place and counts zero accounts.
  EXPECT_EQ(steam::steam_remove(id()), 0u);
  EXPECT_EQ(testkit::read_text(bundle() / "Contents/Info.plist"), "<plist>someone else's</plist>");

  // The play kind of the launcher's own bundle is not the Steam kind either.
  fs::remove_all(bundle());
  // A play-kind bundle under the launcher's own identifier is also left in place by removal.
  ASSERT_TRUE(play_shortcut::write_kind(bundle().parent_path(), id(), std::nullopt, play_shortcut::Kind::play));
  EXPECT_EQ(steam::steam_remove(id()), 0u);
  EXPECT_TRUE(fs::exists(bundle()));
}

TEST_F(CommandsTest, RemoveCountsTheAccountsThatHeldTheEntry) {
  const auto a = user("1");
  const auto b = user("2");
  const auto c = user("3");
  ASSERT_TRUE(steam::steam_add(id(), launcher()));
  const std::string other = shortcuts_file(list("0", text("AppName", "Other")));
  // b's file is overwritten after the add, so only a and c still hold the entry, and the count is
  // 2.
  testkit::write_text(file(b), other);

  auto removed = invoke("steam_remove");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, platform::Json(2));
  EXPECT_FALSE(fs::exists(bundle()));
  EXPECT_EQ(testkit::read_text(file(b)), other);
  // Removing the only entry leaves an empty shortcuts list behind, not a deleted file.
  for (const auto& account : {a, c}) EXPECT_EQ(testkit::read_text(file(account)), shortcuts_file(""));

  // No Steam folder at all: still answers 0 and deletes the launcher's bundle.
  fs::remove_all(steam());
  // The Steam-kind bundle is recreated so its deletion can be seen when there are no accounts at
  // all.
  ASSERT_TRUE(play_shortcut::write_kind(bundle().parent_path(), id(), std::nullopt, play_shortcut::Kind::steam));
  EXPECT_EQ(steam::steam_remove(id()), 0u);
  EXPECT_FALSE(fs::exists(bundle()));
}

TEST_F(CommandsTest, QuitAnswersNullOrTheFailure) {
  sandbox.add_fake("osascript", "exit 0");
  auto quit = invoke("steam_quit");
  ASSERT_TRUE(quit) << quit.error();
  // A successful quit answers JSON null; a failed one passes quit's error text through.
  EXPECT_TRUE(quit->is_null());
  sandbox.add_fake("osascript", "exit 3");
  EXPECT_EQ(invoke("steam_quit").error(), "Steam did not answer");
}

// Adding and removing rewrite the accounts' files through fixed temporary
// names, so they run one at a time: the fake pgrep (asked inside both) notes
// when a second call starts while the first is still running.
TEST_F(CommandsTest, AddAndRemoveRunOneAtATime) {
  const auto account = user("1");
  const auto overlap = sandbox.root() / "overlap";
  const auto busy = sandbox.root() / "pgrep-busy";
  // mkdir works as a lock because it fails when the folder exists; a failed mkdir means another
  // call is still inside, and this is logged to the overlap file. The sleep holds the lock for a
  // second, and exiting 1 tells both commands Steam is not running.
  sandbox.add_fake("pgrep", "mkdir '" + busy.string() + "' 2>/dev/null || { echo overlap >> '" + overlap.string() +
                                "'; exit 1; }\nsleep 1\nrmdir '" + busy.string() + "'\nexit 1");

  std::expected<steam::SteamAdded, std::string> added;
  std::expected<std::size_t, std::string> removed;
  // Both calls start at once on their own threads and are joined before any check.
  std::thread adder([&] { added = steam::steam_add(id(), launcher()); });
  std::thread remover([&] { removed = steam::steam_remove(id()); });
  adder.join();
  remover.join();
  ASSERT_TRUE(added) << added.error();
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(fs::exists(overlap));
  // Whichever ran first, the file is whole.
  auto tree = vdf::parse(testkit::read_text(file(account)));
  ASSERT_TRUE(tree) << tree.error();
  // If removal ran first it found nothing and counted 0, and the add then left the entry; if the
  // add ran first, removal took the entry back and counted 1.
  EXPECT_EQ(steam::user_has(account, steam::steam_target()), *removed == 0);
}

}  // namespace
