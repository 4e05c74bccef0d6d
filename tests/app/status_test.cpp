/*
 * Tests the status record that get_status builds and to_json serialises, inside a sandbox with
 * fake programs. It covers a built install, only a game copy, empty or unreadable settings, and
 * running game and rebuild processes with a save slot. It also checks that each request starts an
 * icon sync through the app's hooks, that a request waits while a game start holds the game_pid
 * lock, and that three commands sit in the command table on their expected threads. A headless
 * shell runs its loop on its own thread for the fixture's whole life.
 */
#include "app/status.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/command_table.h"
#include "app/wiring.h"
#include "core/app_state.h"
#include "core/paths.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/text.h"
#include "fixtures.h"
#include "game_install/install.h"
#include "graphics/png.h"
#include "platform/programs.h"
#include "saves/slots.h"
#include "shell/headless/headless_shell.h"
#include "testkit.h"

namespace fs = std::filesystem;
using platform::Json;

namespace {

// Builds the data URL the record uses for a picture, so expected values can be written from the
// raw PNG bytes.
std::string png_url(std::string_view bytes) { return "data:image/png;base64," + core::base64(bytes); }

class StatusTest : public testkit::SandboxTest {
 protected:
  // Removes QUORVANE2_REPO from the environment and installs the fake program table with its
  // build_time_script emptied.
  void SetUp() override {
    sandbox.set_env("QUORVANE2_REPO", std::nullopt);
    auto table = sandbox.fake_programs();
    table.build_time_script.clear();
    platform::set_programs(table);
  }

  // The runtime's threads finish before the shell quits, so no sync is still running when the loop
  // thread is joined.
  ~StatusTest() override {
    runtime.wait_for_threads();  // every request started an icon sync, on the fixture's state
    runtime.join();
    shell.quit(0);
    loop.join();
  }

  Json status() { return app::to_json(app::get_status(app)); }

  void save_settings(const core::Settings& settings) { ASSERT_TRUE(core::write_settings(settings)); }

  shell::HeadlessShell shell;
  core::AppState state;
  core::Runtime runtime;
  const app::Wiring wiring = app::wiring({"quorvane2-recomp"});
  core::App app{shell, state, runtime, &wiring.hooks};
  // Members are built in declaration order, so the loop starts only after the shell, state and app
  // are complete. As a std::thread it must be joined in the destructor body before members are
  // destroyed.
  std::thread loop{[this] { shell.run(); }};
};

// A built install fills install and leaves installError null, and the icon and background come
// from the test kit's images. Nothing is running and no save exists. defaultInstallDir is the data
// root plus "/install".
TEST_F(StatusTest, RecordWithABuiltInstall) {
  const auto install = testkit::make_install(sandbox.root() / "install");
  core::Settings settings = core::Settings::defaults();
  settings.install_dir = install.dir.string();
  save_settings(settings);

  const std::string data = sandbox.data_root().string();
  const Json expected = {
      {"installDir", install.dir.string()},
      {"install", game_install::to_json(*game_install::resolve_install(install.dir))},
      {"installError", nullptr},
      {"icon", png_url(testkit::icon_png())},
      {"background", png_url(testkit::background_png())},
      {"lastSave", nullptr},
      {"gameRunning", false},
      {"rebuildRunning", false},
      {"rebuildScript", nullptr},
      {"dataRoot", data},
      {"defaultInstallDir", data + "/install"},
      {"hostSupported", true},
      {"os", "macos"},
      {"appBundle", nullptr},
      {"finderIcon", false},
  };
  EXPECT_EQ(status().dump(), expected.dump());
}

// Without an install, installError is the folder followed by ": no install.json". The copy path
// still resolves with blanks and a newline around it. With PIC1.PNG removed, background is null
// while the icon still comes from the copy.
TEST_F(StatusTest, RecordWithoutAnInstallTakesThePicturesFromTheCopy) {
  const fs::path game = testkit::make_rpcs3_copy(sandbox.home());
  fs::remove(game / "PIC1.PNG");
  core::Settings settings = core::Settings::defaults();
  settings.game_paths = {"  " + testkit::rpcs3_under(sandbox.home()).string() + "\n"};
  save_settings(settings);

  const std::string data = sandbox.data_root().string();
  const Json expected = {
      {"installDir", settings.install_dir},
      {"install", nullptr},
      {"installError", settings.install_dir + ": no install.json"},
      {"icon", png_url(testkit::icon_png())},
      {"background", nullptr},
      {"lastSave", nullptr},
      {"gameRunning", false},
      {"rebuildRunning", false},
      {"rebuildScript", nullptr},
      {"dataRoot", data},
      {"defaultInstallDir", data + "/install"},
      {"hostSupported", true},
      {"os", "macos"},
      {"appBundle", nullptr},
      {"finderIcon", false},
  };
  EXPECT_EQ(status().dump(), expected.dump());
}

// An empty folder leaves the error with nothing before ": no install.json", and with no copy there
// are no pictures.
TEST_F(StatusTest, EmptyInstallFolderAndNoCopyGiveNoPictures) {
  core::Settings settings = core::Settings::defaults();
  settings.install_dir = "";
  save_settings(settings);
  const Json record = status();
  EXPECT_EQ(record["installDir"], "");
  EXPECT_EQ(record["installError"], ": no install.json");
  EXPECT_EQ(record["icon"], nullptr);
  EXPECT_EQ(record["background"], nullptr);
}

// Settings that fail to parse fall back to the default install folder instead of failing the
// request.
TEST_F(StatusTest, UnreadableSettingsGiveTheDefaultInstallFolder) {
  fs::create_directories(sandbox.data_root());
  testkit::write_text(sandbox.data_root() / "launcher.json", "{not json");
  const Json record = status();
  EXPECT_EQ(record["installDir"], core::default_install_dir().string());
  EXPECT_EQ(record["installError"], core::default_install_dir().string() + ": no install.json");
}

// Setting both pids makes both running fields true. rebuildScript is the canonical path under the
// shell's resource dir, and lastSave equals saves::last_save for the slot, with SUB_TITLE as its
// subtitle.
TEST_F(StatusTest, RunningStateScriptAndLatestSave) {
  const fs::path resources = sandbox.root() / "Resources";
  const fs::path script = resources / "port/quorvane2-lle/tools/rebuild.py";
  fs::create_directories(script.parent_path());
  testkit::write_text(script, "");
  shell.set_resource_dir(resources);

  const fs::path slot = sandbox.data_root() / "gamedata/dev_hdd0/home/00000001/savedata/QZRV41729-SLOT00";
  testkit::write_param_sfo(slot / "PARAM.SFO", {{"TITLE", "quORVANE 2"}, {"SUB_TITLE", "Chapter 3"}},
                           testkit::SfoForm::text);

  state.game_pid.set(4242);
  state.rebuild_pid.set(4343);
  const Json record = status();
  EXPECT_EQ(record["gameRunning"], true);
  EXPECT_EQ(record["rebuildRunning"], true);
  EXPECT_EQ(record["rebuildScript"], fs::canonical(script).string());
  auto save = saves::last_save(core::load_settings_file());
  ASSERT_TRUE(save);
  EXPECT_EQ(record["lastSave"], saves::to_json(*save));
  EXPECT_EQ(record["lastSave"]["subtitle"], "Chapter 3");
}

// syncs is static so the capture-less hook can reach it. Two requests give exactly two syncs, and
// the wiring's hooks are put back before the check.
TEST_F(StatusTest, EveryRequestStartsADockIconSync) {
  static std::atomic<int> syncs{0};
  syncs = 0;
  const core::Hooks hooks{[](core::App&) { ++syncs; }};
  app.hooks = &hooks;
  status();
  status();
  app.hooks = &wiring.hooks;
  EXPECT_EQ(syncs, 2);
}

// With the launcher's wiring, a request composes the icon and hands it to the Dock.
TEST_F(StatusTest, RequestSyncsTheDockIcon) {
  // One request, then waiting for the runtime threads and for an empty main-thread task, leaves
  // exactly one Dock icon. That icon equals the app-icon.png written under the data root.
  core::Settings settings = core::Settings::defaults();
  settings.game_icon = true;
  settings.game_paths = {testkit::make_copy(sandbox.root() / "copy").string()};
  save_settings(settings);
  status();
  runtime.wait_for_threads();
  core::run_on_main_and_wait(shell, [] {});
  ASSERT_EQ(shell.dock_icons().size(), 1u);
  auto composed = graphics::decode_png(testkit::read_text(sandbox.data_root() / "app-icon.png"));
  ASSERT_TRUE(composed && shell.dock_icons()[0]);
  EXPECT_EQ(*shell.dock_icons()[0], *composed);
}

// The request is started while the lock is held; still waiting after 200 ms shows it reads
// game_pid through the lock. The pid stored before release makes gameRunning true.
TEST_F(StatusTest, WaitsForAGameStartThatHoldsTheLock) {
  std::future<Json> answer;
  {
    auto game = state.game_pid.lock();
    answer = std::async(std::launch::async, [this] { return status(); });
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    *game = 5151;  // the start stores its process id, then lets go
  }
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answer.get()["gameRunning"], true);
}

// With nothing in the sandbox, detection answers three nulls and the language lists come back
// empty.
TEST_F(StatusTest, CommandsAreInTheTableOnTheirThreads) {
  struct Row {
    std::string_view name;
    core::Runs runs;
  };
  for (const Row& row : {Row{"get_status", core::Runs::task}, Row{"detect_rpcs3", core::Runs::main},
                         Row{"game_languages", core::Runs::task}}) {
    const auto& table = app::command_table();
    auto found =
        std::find_if(table.begin(), table.end(), [&](const auto& command) { return command.name == row.name; });
    ASSERT_NE(found, table.end()) << row.name;
    EXPECT_EQ(found->runs, row.runs) << row.name;
  }

  auto answer = shell.invoke(app::command_table(), app, "detect_rpcs3", Json::object());
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto result = answer.get().result;
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->dump(), R"({"gameDir":null,"title":null,"appVer":null})");

  answer = shell.invoke(app::command_table(), app, "game_languages", Json::object());
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  result = answer.get().result;
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->dump(), R"({"voice":[],"text":[]})");
}

}  // namespace
