/*
 * Tests prepare::check_copy, which takes a picked path and returns either an AcceptedCopy with the
 * game folder and its version, or a text telling the user what is wrong and what to pick. The path
 * may be the game folder itself or a folder above it that holds dev_hdd0/game/QZRV41729. The
 * verdict comes from the path's kind and then from PARAM.SFO, EBOOT.BIN and the version, unless
 * QUORVANE2_ANY_VERSION lifts the version rule. remember_copy and window_game store an accepted
 * copy in the settings, and app::run does the same for --game before its window starts.
 */
#include "prepare/copy_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/run.h"
#include "core/settings.h"
#include "fixtures.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace {

// Expected text when PARAM.SFO exists but cannot be read.
constexpr const char* incomplete_text = "Its PARAM.SFO can't be read: the copy may be incomplete.";

class CopyCheckTest : public testkit::SandboxTest {
 protected:
  // Unset so the host environment cannot change any verdict; tests set it where they need it.
  void SetUp() override { sandbox.set_env("QUORVANE2_ANY_VERSION", std::nullopt); }
  fs::path root() const { return sandbox.root() / "copies"; }
};

// "?" is passed when the PARAM.SFO has no version.
std::string version_text(const std::string& version) {
  return "That copy is version " + version +
         ": the port needs the game with its 1.03 update. Install the quORVANE 2 1.03 update in RPCS3 "
         "(File > Install Packages/Raps/Edats, the update's .pkg), then set it up again.";
}

TEST_F(CopyCheckTest, PathsThatAreNoGameFolderAreRefused) {
  const fs::path missing = root() / "missing";
  const fs::path pkg = root() / "UP0001-QZRV41729_00-QUORVANE2.PKG";
  const fs::path pkg_bak = root() / "game.pkg.bak";
  const fs::path no_ext = root() / "QZRV41729";
  const fs::path iso = root() / "game.iso";
  const fs::path disc = root() / "disc";
  const fs::path empty = root() / "empty";
  // Files with various names and extensions, one byte each.
  for (const auto& file : {pkg, pkg_bak, no_ext, iso}) {
    fs::create_directories(file.parent_path());
    testkit::write_text(file, "x");
  }
  testkit::write_param_sfo(disc / "PS3_GAME/PARAM.SFO", {{"TITLE_ID", "WXKD27403"}});
  fs::create_directories(empty);
  // Checked through the link, the target is still reported as a PKG.
  fs::create_symlink(pkg, root() / "linked.pkg");

  const std::string pkg_text =
      " is a PKG: install it in RPCS3 with the 1.03 update's PKG (File > Install Packages/Raps/Edats), then pick its "
      "QZRV41729 folder.";
  const std::string file_text =
      " is a file: this port reads the PlayStation Store release as RPCS3 installed it, the QZRV41729 folder (disc "
      "images don't work yet).";
  struct Case {
    fs::path picked;
    std::string error;
  };
  // An empty path gives the message with nothing before it; a .pkg extension in any case, also
  // through a link, gets the install hint, while .pkg.bak, no extension and .iso get the generic
  // file message.
  const Case cases[] = {
      {missing,
       missing.string() + " isn't there: pick your quORVANE 2 folder (QZRV41729, in RPCS3's dev_hdd0/game) again."},
      {"", " isn't there: pick your quORVANE 2 folder (QZRV41729, in RPCS3's dev_hdd0/game) again."},
      {pkg, pkg.string() + pkg_text},
      {root() / "linked.pkg", (root() / "linked.pkg").string() + pkg_text},
      {pkg_bak, pkg_bak.string() + file_text},
      {no_ext, no_ext.string() + file_text},
      {iso, iso.string() + file_text},
      {disc, disc.string() +
                 " is a disc copy (PS3_GAME): this port reads the PlayStation Store release QZRV41729 only so far."},
      {empty, empty.string() + " has no PARAM.SFO: pick RPCS3's dev_hdd0/game/QZRV41729 folder (or RPCS3's data "
                               "folder that holds it)."},
  };
  for (const auto& c : cases) {
    auto checked = prepare::check_copy(c.picked);
    ASSERT_FALSE(checked) << c.picked;
    EXPECT_EQ(checked.error(), c.error);
  }
}

TEST_F(CopyCheckTest, ParamSfoDecidesTheVerdict) {
  struct Case {
    std::string name;
    std::optional<sfo::SfoMap> sfo;  // nullopt: bytes of neither form
    bool eboot;
    std::optional<std::string> error;  // nullopt: accepted
    std::optional<std::string> error_any_version;
  };
  const std::string no_id =
      "That copy's PARAM.SFO has no TITLE_ID: this port needs quORVANE 2 from the PlayStation Store, QZRV41729.";
  const std::string disc =
      "That is the disc release (WXKD27403): this port reads the PlayStation Store release QZRV41729 only so far.";
  // Blanks around the id and the version are trimmed; a missing EBOOT.BIN is reported before the
  // version; a PARAM.SFO that parses as neither form reads as having no TITLE_ID.
  const Case cases[] = {
      {"the 1.03 store copy", testkit::store_sfo(), true, std::nullopt, std::nullopt},
      {"blanks around id and version", sfo::SfoMap{{"TITLE_ID", " QZRV41729\t"}, {"APP_VER", " 01.03 "}}, true,
       std::nullopt, std::nullopt},
      {"version 1.00", testkit::store_sfo("01.00"), true, version_text("01.00"), std::nullopt},
      {"no version", sfo::SfoMap{{"TITLE_ID", "QZRV41729"}}, true, version_text("?"), std::nullopt},
      {"no EBOOT.BIN comes before the version", testkit::store_sfo("01.00"), false,
       "GAME has no USRDIR/EBOOT.BIN: the copy is incomplete.",
       "GAME has no USRDIR/EBOOT.BIN: the copy is incomplete."},
      {"no id", sfo::SfoMap{{"TITLE", "x"}}, true, no_id, no_id},
      {"blank id", sfo::SfoMap{{"TITLE_ID", "  "}}, true, no_id, no_id},
      {"disc release", sfo::SfoMap{{"TITLE_ID", "WXKD27403"}}, true, disc, disc},
      {"lower-case id", sfo::SfoMap{{"TITLE_ID", "qzrv41729"}}, true,
       "That copy is qzrv41729, not quORVANE 2 from the PlayStation Store (QZRV41729).",
       "That copy is qzrv41729, not quORVANE 2 from the PlayStation Store (QZRV41729)."},
      {"PARAM.SFO of neither form", std::nullopt, true, no_id, no_id},
  };
  // Each case runs with the variable unset and set to "0": any non-empty value, even "0", lifts
  // only the version rule.
  for (bool any_version : {false, true}) {
    sandbox.set_env("QUORVANE2_ANY_VERSION", any_version ? std::optional<std::string>("0") : std::nullopt);
    for (const auto& c : cases) {
      // Cleared so each case gets a fresh copy.
      fs::remove_all(root());
      const fs::path game = root() / "dev_hdd0/game/QZRV41729";
      testkit::make_copy(game, {.sfo = c.sfo.value_or(sfo::SfoMap{}), .eboot = c.eboot});
      if (!c.sfo) testkit::write_text(game / "PARAM.SFO", "PSF but neither form\n");
      // The root is picked, so check_copy has to find dev_hdd0/game/QZRV41729 below it.
      auto checked = prepare::check_copy(root());
      auto expected = any_version ? c.error_any_version : c.error;
      if (expected) {
        std::string text = *expected;
        // The first four characters are replaced by the game folder's path, which is known only
        // once the copy is made.
        if (text.starts_with("GAME")) text = game.string() + text.substr(4);
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.error(), text) << c.name;
      } else {
        ASSERT_TRUE(checked) << c.name << ": " << checked.error();
        // The accepted copy reports the game folder found below the picked root.
        EXPECT_EQ(checked->game_dir, game) << c.name;
      }
    }
  }
}

TEST_F(CopyCheckTest, UnreadableParamSfoMeansAnIncompleteCopy) {
  const fs::path game = testkit::make_copy(root() / "QZRV41729");
  // PARAM.SFO cannot be read; the check runs unprivileged because a privileged process could still
  // read it.
  fs::permissions(game / "PARAM.SFO", fs::perms::none);
  EXPECT_EQ(sandbox.unprivileged([&] {
    auto checked = prepare::check_copy(root());
    // "accepted" is returned so that a wrong acceptance shows up in the comparison.
    return checked ? std::string("accepted") : checked.error();
  }),
            incomplete_text);
}

TEST_F(CopyCheckTest, AnyVersionKeepsTheVersionAsFound) {
  // The version carries blanks on both sides.
  const fs::path game = testkit::make_copy(root() / "QZRV41729", {.sfo = testkit::store_sfo(" 01.00 ")});
  sandbox.set_env("QUORVANE2_ANY_VERSION", "");
  // An empty value counts as unset, so 1.00 is still refused.
  EXPECT_EQ(prepare::check_copy(root()).error(), version_text("01.00"));
  sandbox.set_env("QUORVANE2_ANY_VERSION", "no");
  // "no" is non-empty, so the copy is accepted, and its version is kept trimmed as "01.00".
  EXPECT_EQ(prepare::check_copy(root()), (prepare::AcceptedCopy{game, "01.00"}));
  sandbox.set_env("QUORVANE2_ANY_VERSION", std::nullopt);
  testkit::write_param_sfo(game / "PARAM.SFO", testkit::store_sfo());
  // Picking the game folder itself works as well.
  EXPECT_EQ(prepare::check_copy(game), (prepare::AcceptedCopy{game, "01.03"}));
}

TEST_F(CopyCheckTest, RememberedCopyIsTheOnlyOneAndKeepsTheOtherSettings) {
  core::Settings settings = core::Settings::defaults();
  settings.game_paths = {"/old/one", "/old/two"};
  settings.ui_lang = "en";
  ASSERT_TRUE(core::write_settings(settings));

  // remember_copy replaces game_paths with this one copy and leaves other settings, such as
  // ui_lang, as they were.
  ASSERT_TRUE(prepare::remember_copy(root() / "QZRV41729"));
  settings.game_paths = {(root() / "QZRV41729").string()};
  EXPECT_EQ(core::load_settings_file(), settings);
}

class WindowGameTest : public CopyCheckTest {
 protected:
  std::string window_game(const std::optional<std::string>& copy) {
    // stderr is captured to compare the lines window_game writes.
    testing::internal::CaptureStderr();
    prepare::window_game(copy);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(WindowGameTest, UsableCopyIsRememberedAsItsGameFolder) {
  const fs::path game = testkit::make_rpcs3_copy(sandbox.home());
  const fs::path rpcs3 = testkit::rpcs3_under(sandbox.home());
  // Picking the data folder above the copy stores the game folder found inside it.
  EXPECT_EQ(window_game(rpcs3.string()), "[launcher] --game: the copy is " + game.string() + "\n");
  EXPECT_EQ(core::load_settings_file().game_paths, std::vector<std::string>{game.string()});
}

TEST_F(WindowGameTest, UnusableCopyIsReportedAndNotRemembered) {
  const fs::path picked = root() / "nothing here";
  EXPECT_EQ(window_game(picked.string()),
            "[launcher] --game " + picked.string() + ": " + picked.string() +
                " isn't there: pick your quORVANE 2 folder (QZRV41729, in RPCS3's dev_hdd0/game) again.\n");
  // With no copy given, nothing is written to stderr.
  EXPECT_EQ(window_game(std::nullopt), "");
  // Neither a failing copy nor an absent one makes a settings file.
  EXPECT_FALSE(fs::exists(sandbox.data_root() / "launcher.json"));
}

TEST_F(WindowGameTest, FailedSettingsWriteIsReported) {
  testkit::make_rpcs3_copy(sandbox.home());
  fs::create_directories(sandbox.data_root().parent_path());
  // A file where the data folder belongs makes the settings write fail; the line reports it, but
  // its wording is not fixed here.
  testkit::write_text(sandbox.data_root(), "a file where the data folder belongs");
  auto line = window_game(testkit::rpcs3_under(sandbox.home()).string());
  EXPECT_TRUE(line.starts_with("[launcher] --game: ")) << line;
  EXPECT_FALSE(line.starts_with("[launcher] --game: the copy is")) << line;
}

// The launcher itself, started with "--game": the check runs before the window.
class LauncherGameTest : public CopyCheckTest {
 protected:
  std::pair<int, std::string> run_launcher(const std::string& copy) {
    std::vector<std::string> args = {"quorvane2-recomp", "--game", copy};
    std::vector<char*> argv;
    // data() gives pointers into args, which lives until run returns.
    for (auto& arg : args) argv.push_back(arg.data());
    // Reset so a value from an earlier run cannot pass for this one.
    settings_at_window.reset();
    testing::internal::CaptureStderr();
    // app::run calls this where the window would start; it records the settings on disk at that
    // moment and returns 0.
    int code = app::run(static_cast<int>(argv.size()), argv.data(), [this](core::WindowStart&) {
      settings_at_window = core::load_settings_file();
      return std::expected<int, std::string>(0);
    });
    return {code, testing::internal::GetCapturedStderr()};
  }
  std::optional<core::Settings> settings_at_window;
};

TEST_F(LauncherGameTest, UsableCopyIsInTheSettingsWhenTheWindowStarts) {
  sandbox.set_env("RECOMPLAUNCHER", std::nullopt);
  const fs::path game = testkit::make_rpcs3_copy(sandbox.home());
  auto [code, err] = run_launcher(testkit::rpcs3_under(sandbox.home()).string());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(err, "[launcher] --game: the copy is " + game.string() + "\n");
  ASSERT_TRUE(settings_at_window);
  EXPECT_EQ(settings_at_window->game_paths, std::vector<std::string>{game.string()});
}

TEST_F(LauncherGameTest, UnusableCopyStillStartsTheWindow) {
  sandbox.set_env("RECOMPLAUNCHER", std::nullopt);
  testkit::make_rpcs3_copy(sandbox.home(), {.sfo = testkit::store_sfo("01.00")});
  const std::string picked = testkit::rpcs3_under(sandbox.home()).string();
  auto [code, err] = run_launcher(picked);
  EXPECT_EQ(code, 0);
  // The line names the picked path and then the reason; run still returns 0 and the window starts
  // with no game paths.
  EXPECT_EQ(err, "[launcher] --game " + picked + ": " + version_text("01.00") + "\n");
  ASSERT_TRUE(settings_at_window);
  EXPECT_TRUE(settings_at_window->game_paths.empty());
}

}  // namespace
