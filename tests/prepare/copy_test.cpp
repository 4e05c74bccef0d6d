/*
 * Tests how a picked folder resolves to the game folder that holds PARAM.SFO, how the emulator's
 * copy is detected with its title and version, and how language archives are read. Languages come
 * from archive names in a psarc folder, and from an install's two archive folders once settings
 * point at that install. Each test runs in a fresh sandbox from testkit::SandboxTest. The
 * languages tests make empty archive files with a touch helper that creates parent folders first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "fixtures.h"
#include "game_install/game_dir.h"
#include "prepare/detect.h"
#include "prepare/languages.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace {

class CopyTest : public testkit::SandboxTest {};

// Each case writes a PARAM.SFO at root/game and resolves from root/picked. The table shows the
// search accepts the picked folder itself, a child of it, and the game/ and dev_hdd0/game/ layouts
// below it. It finds nothing one level deeper, or when the only folder under game is another title
// id.
TEST_F(CopyTest, GameFolderIsFoundAtOrBelowThePickedFolder) {
  const fs::path root = sandbox.root() / "picked";
  struct Case {
    std::string name;
    std::string game;    // where PARAM.SFO lies, relative to root ("" for root itself)
    std::string picked;  // relative to root
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"the game folder itself", "QZRV41729", "QZRV41729", "QZRV41729"},
      {"its parent", "QZRV41729", "", "QZRV41729"},
      {"the emulator's game folder's parent", "game/QZRV41729", "", "game/QZRV41729"},
      {"the emulator's data folder", "dev_hdd0/game/QZRV41729", "", "dev_hdd0/game/QZRV41729"},
      {"a deeper folder is not searched", "x/dev_hdd0/game/QZRV41729", "", std::nullopt},
      {"another title's folder", "game/WXKD27403", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // Clearing root between cases keeps an earlier case's PARAM.SFO from being found by a later
    // one.
    fs::remove_all(root);
    testkit::write_param_sfo(root / c.game / "PARAM.SFO", testkit::store_sfo());
    // The result is an optional path; an empty one means no game folder was found.
    auto found = game_install::resolve_game_dir(root / c.picked);
    if (c.expected) {
      EXPECT_EQ(found, root / *c.expected) << c.name;
    } else {
      EXPECT_FALSE(found) << c.name;
    }
  }
}

// Both the picked folder and a child hold PARAM.SFO; the expected result is root itself, not
// root/QZRV41729.
TEST_F(CopyTest, OwnParamSfoWinsOverAGameFolderInside) {
  const fs::path root = sandbox.root() / "picked";
  testkit::write_param_sfo(root / "PARAM.SFO", testkit::store_sfo());
  testkit::write_param_sfo(root / "QZRV41729/PARAM.SFO", testkit::store_sfo());
  EXPECT_EQ(game_install::resolve_game_dir(root), root);
}

TEST_F(CopyTest, FolderWithoutParamSfoIsNoGameFolder) {
  const fs::path game = sandbox.root() / "QZRV41729";
  fs::create_directories(game / "PARAM.SFO");  // a folder of that name does not count
  EXPECT_FALSE(game_install::resolve_game_dir(game));
  // The sandbox root holds only that folder, so searching from above it finds nothing either.
  EXPECT_FALSE(game_install::resolve_game_dir(sandbox.root()));
}

// With no copy yet, detection gives a record whose three fields are all null in JSON.
TEST_F(CopyTest, DetectFindsTheCopyInTheEmulatorFolder) {
  EXPECT_EQ(prepare::to_json(prepare::detect_rpcs3()).dump(), R"({"gameDir":null,"title":null,"appVer":null})");

  // make_rpcs3_copy returns the game folder it built under the sandbox home. Detection reports
  // that path with the title and APP_VER the copy's PARAM.SFO carries.
  const fs::path game = testkit::make_rpcs3_copy(sandbox.home());
  EXPECT_EQ(prepare::detect_rpcs3(), (prepare::DetectedCopy{game.string(), "quORVANE 2", "01.03"}));

  // The rewritten PARAM.SFO has a padded TITLE and no APP_VER. The expected title is trimmed and
  // the version comes out empty.
  testkit::write_param_sfo(game / "PARAM.SFO", {{"TITLE", " quORVANE 2 "}, {"TITLE_ID", "QZRV41729"}},
                           testkit::SfoForm::text);
  EXPECT_EQ(prepare::detect_rpcs3(), (prepare::DetectedCopy{game.string(), "quORVANE 2", std::nullopt}));
}

// dir() is the psarc folder under the sandbox. touch creates the parents, then writes an empty
// file.
class LanguagesTest : public testkit::SandboxTest {
 protected:
  fs::path dir() const { return sandbox.root() / "psarc"; }
  void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    testkit::write_text(file, "");
  }
};

TEST_F(LanguagesTest, ArchiveNamesGiveTheLanguages) {
  for (const std::string name :
       {"english_text.psarc", "english.psarc", "korean_text.psarc", "brazilian_text.psarc", "brazilian.psarc",
        "french.psarc", "_text.psarc", "English_text.psarc", "pt-br_text.psarc", "abcdefghijklmnopqrstuvwx_text.psarc",
        "abcdefghijklmnopqrstuvw_text.psarc", "old_english_text.psarc", "data.psarc", "german_text.psarc.bak"}) {
    touch(dir() / name);
  }
  fs::create_directories(dir() / "spanish_text.psarc");  // a folder counts as a text archive
  fs::create_directories(dir() / "korean.psarc");        // but not as a voice archive

  auto found = prepare::scan_languages(dir());
  EXPECT_EQ(found.voice, (std::vector<std::string>{"brazilian", "english"}));
  EXPECT_EQ(found.text, (std::vector<std::string>{"abcdefghijklmnopqrstuvw", "brazilian", "english", "korean",
                                                  "old_english", "spanish"}));
  // A missing folder gives two empty lists, not an error.
  EXPECT_EQ(prepare::to_json(prepare::scan_languages(sandbox.root() / "missing")).dump(), R"({"voice":[],"text":[]})");
}

// With no settings written yet, game_languages has no install to read and answers empty lists.
TEST_F(LanguagesTest, GameLanguagesReadTheInstallsArchiveFolders) {
  EXPECT_EQ(prepare::game_languages(), prepare::GameLanguages{});

  const auto install = testkit::make_install(sandbox.root() / "install");
  core::Settings settings = core::Settings::defaults();
  settings.install_dir = install.dir.string();
  ASSERT_TRUE(core::write_settings(settings));

  // The two folders read, disc layout first and the QZRV41729 hdd folder second; both start
  // absent, so the answer stays empty.
  const fs::path first = install.vfs / "PS3_GAME/USRDIR/cache/psarc";
  const fs::path second = install.vfs / "dev_hdd0/game/QZRV41729/USRDIR/cache/psarc";
  EXPECT_EQ(prepare::game_languages(), prepare::GameLanguages{});

  touch(second / "german_text.psarc");
  touch(second / "german.psarc");
  touch(first / "english.psarc");  // no text archive in the first folder
  // The first folder has no text archive, so the second folder's german voice and text are
  // reported.
  EXPECT_EQ(prepare::game_languages(), (prepare::GameLanguages{{"german"}, {"german"}}));

  touch(first / "french_text.psarc");
  // Once the first folder has a text archive it is used alone. It gives french text and no voice,
  // since its english.psarc has no english text archive beside it.
  EXPECT_EQ(prepare::game_languages(), (prepare::GameLanguages{{}, {"french"}}));
}

}  // namespace
