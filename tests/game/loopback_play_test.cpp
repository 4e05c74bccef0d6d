// The game's commands end to end: HTTP calls to the loopback host, events from
// its event stream, the fake built install as the game.

#include <gtest/gtest.h>
#include <signal.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app/command_table.h"
#include "game_fixture.h"
#include "game_install/install.h"
#include "invoke_client.h"
#include "platform/json.h"
#include "platform/programs.h"
#include "saves/slots.h"
#include "tests/host/event_stream.h"
#include "tests/host/loopback_host.h"
#include "tools/tools.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;

// Same setup as the debug fixture, except QUORVANE2_REPO is removed from the environment, so no
// repository setting leaks into a test.
class LoopbackPlay : public game_test::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    sandbox.set_env("QUORVANE2_REPO", std::nullopt);
    platform::set_programs(sandbox.fake_programs());
    auto port = host.start(0);
    ASSERT_TRUE(port);
    client.emplace(*port);
    stream = std::make_unique<test_host::EventStream>(*port);
    ASSERT_TRUE(stream->subscribed());
  }

  void TearDown() override {
    GameTest::TearDown();
    stream.reset();
    host.stop();
  }

  /// The command's answer: the JSON reply, or the refusal's text.
  std::expected<Json, std::string> invoke(const std::string& name, const Json& args = Json::object()) {
    auto reply = client->reply(name, args);
    // Only successful starts are counted in started.
    if (reply && name == "play") ++started;
    return reply;
  }

  // The count is the total number of game-exit events since SetUp, so a test passes 1, 2, 3 as its
  // games end.
  bool wait_for_game_exits(std::size_t count) { return stream->wait_for("game-exit", count); }

  // Each game-exit payload is read as an integer exit code.
  std::vector<int> streamed_exit_codes() {
    std::vector<int> codes;
    for (const auto& payload : stream->payloads("game-exit")) codes.push_back(payload.get<int>());
    return codes;
  }

  fs::path slot() { return saves::save_locations(core::load_settings_file()).port_savedata() / "QZRV41729-SLOT0"; }

  test_host::LoopbackHost host{shell, app, app::command_table(), std::nullopt};
  std::optional<testkit::InvokeClient> client;
  std::unique_ptr<test_host::EventStream> stream;
};

// The fake game writes where it runs and what it was given, then ends.
constexpr const char* reporting_game =
    "pwd > cwd.txt\n"
    "env > env.tmp && mv env.tmp env.txt\n"
    "echo 'to the output'\n"
    "echo 'to the errors' >&2\n"
    "exit 3\n";

// HEADLESS is set in the test's own environment only to check that it does not reach the game.
TEST_F(LoopbackPlay, StartsTheGameWithItsEnvironmentAndLog) {
  sandbox.set_env("HEADLESS", "1");
  core::Settings settings = core::Settings::defaults();
  settings.show_fps = true;
  settings.extra_env = "PS3_LANG=en";
  const auto install = install_game(reporting_game, settings);

  auto started_game = invoke("play", {{"diagnostic", false}});
  ASSERT_TRUE(started_game) << started_game.error();
  const auto log = sandbox.data_root() / "logs/game.log";
  // A start outside debug mode with no saves answers only the log path; backup, backupError and
  // report are null.
  EXPECT_EQ(started_game->dump(),
            Json({{"log", log.string()}, {"backup", nullptr}, {"backupError", nullptr}, {"report", nullptr}}).dump());

  ASSERT_TRUE(wait_for_game_exits(1));
  EXPECT_EQ(streamed_exit_codes(), std::vector<int>{3});
  // The game runs in the install's port folder.
  EXPECT_EQ(testkit::read_text(install.port_dir / "cwd.txt"), install.port_dir.string() + "\n");
  const std::string env = testkit::read_text(install.port_dir / "env.txt");
  // The show_fps setting appears as LANTERNIX_METAL_FPS=1, and PATH is exactly the tools path.
  for (const std::string& line :
       {"QUORVANE2_VFS=" + install.vfs.string(), "PS3_DEV_FLASH=" + (install.dir / "dev_flash").string(),
        std::string("PS3_LANG=en"), std::string("LANTERNIX_METAL_FPS=1"), std::string("PS3_VERBOSE=0"),
        "PATH=" + tools::tool_path()}) {
    EXPECT_NE(env.find("\n" + line + "\n"), std::string::npos) << line << "\n" << env;
  }
  EXPECT_EQ(env.find("HEADLESS="), std::string::npos) << env;

  auto read = invoke("read_game_log");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ((*read)["path"], log.string());
  EXPECT_EQ((*read)["exists"], true);
  // Standard output and errors both go to one log, 14 + 14 = 28 bytes.
  EXPECT_EQ((*read)["text"], "to the output\nto the errors\n");
  EXPECT_EQ((*read)["size"], 28);
  EXPECT_EQ((*read)["truncated"], false);
  EXPECT_EQ(invoke("log_paths")->at("game"), log.string());
}

// The backup is complete before the game starts (a large save makes a late
// backup show), and the game's own change is not in it.
TEST_F(LoopbackPlay, BacksUpTheSavesWhenTheyChanged) {
  fs::create_directories(slot());
  const auto backups = saves::save_locations(core::load_settings_file()).backups;
  // The script records whether a before-play backup already exists when it starts, then overwrites
  // DATA with "played".
  install_game("if ls -d '" + backups.string() +
               "'/*-before-play >/dev/null 2>&1; then echo yes; else echo no; fi > seen.txt\n" + "printf played > '" +
               (slot() / "DATA").string() + "'\nexit 0");
  testkit::write_text(slot() / "DATA", "first");
  // 16 << 20 is a 16 MiB file, large enough that a backup still running at start would show in
  // seen.txt.
  testkit::write_text(slot() / "LARGE", std::string(16 << 20, 'x'));

  auto first = invoke("play");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE((*first)["backup"].is_string()) << first->dump();
  const std::string id = (*first)["backup"];
  EXPECT_TRUE(id.ends_with("-port-before-play")) << id;
  ASSERT_TRUE(wait_for_game_exits(1));
  EXPECT_EQ(testkit::read_text(sandbox.root() / "install/port/seen.txt"), "yes\n");
  EXPECT_EQ(testkit::read_text(backups / id / "savedata/QZRV41729-SLOT0/DATA"), "first");
  // DATA is set back to the content held in the first backup, so the next play finds no change and
  // makes no backup.
  testkit::write_text(slot() / "DATA", "first");

  auto unchanged = invoke("play");
  ASSERT_TRUE(unchanged) << unchanged.error();
  EXPECT_EQ((*unchanged)["backup"], nullptr);
  EXPECT_EQ((*unchanged)["backupError"], nullptr);
  ASSERT_TRUE(wait_for_game_exits(2));

  // New content makes the third start take a backup again.
  testkit::write_text(slot() / "DATA", "second");
  install_game("exit 0");
  auto changed = invoke("play");
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_TRUE((*changed)["backup"].is_string()) << changed->dump();
  ASSERT_TRUE(wait_for_game_exits(3));
}

// The game starts a child of its own and waits; stopping it ends both.
TEST_F(LoopbackPlay, RefusesASecondStartAndStopEndsTheWholeGroup) {
  // The child's pid is written through a rename, so a visible child.pid is complete; wait keeps
  // the game alive as long as the child.
  const auto install = install_game("sleep 600 &\necho $! > child.tmp && mv child.tmp child.pid\nwait\n");
  ASSERT_TRUE(invoke("play"));
  auto second = invoke("play");
  EXPECT_EQ(second, std::unexpected(std::string("the game is already running")));

  const auto child_file = install.port_dir / "child.pid";
  ASSERT_TRUE(testkit::wait_until([&] { return fs::exists(child_file); }));
  const pid_t child = std::stoi(testkit::read_text(child_file));
  // state.game_pid holds the running game's pid while it runs.
  const pid_t game = *state.game_pid.get();
  EXPECT_FALSE(testkit::process_gone(child));

  auto stopped = invoke("stop_game");
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(*stopped, nullptr);
  ASSERT_TRUE(wait_for_game_exits(1));
  EXPECT_EQ(streamed_exit_codes(), std::vector<int>{-1});
  EXPECT_TRUE(testkit::wait_until([&] { return testkit::process_gone(child); }));
  EXPECT_TRUE(testkit::process_gone(game));
  // After the exit, game_pid is cleared.
  EXPECT_FALSE(state.game_pid.get());

  // Stopping again, with no game, does nothing.
  EXPECT_EQ(invoke("stop_game"), Json(nullptr));
}

TEST_F(LoopbackPlay, LaunchPreviewPrintsTheStartLine) {
  core::Settings settings = core::Settings::defaults();
  const auto install_dir = sandbox.root() / "my install";
  testkit::InstallOptions options;
  // The default options are used; the manifest written next replaces the one for this install.
  auto install = testkit::make_install(install_dir, options);
  // An install without firmware folder: exactly the three default variables.
  Json manifest = {
      {"run_sh", install.run_sh.string()}, {"vfs", install.vfs.string()}, {"executable", install.executable.string()}};
  testkit::write_text(install_dir / "install.json", manifest.dump());
  settings.install_dir = install_dir.string();

  auto preview = invoke("launch_preview", {{"settings", core::to_json(settings)}});
  ASSERT_TRUE(preview) << preview.error();
  // The preview quotes the paths and adds the defaults' language and verbosity values between
  // them.
  EXPECT_EQ(*preview,
            "QUORVANE2_VFS='" + install.vfs.string() + "' PS3_LANG=pt PS3_VERBOSE=0 '" + install.run_sh.string() + "'");

  // A manifest with only an empty vfs gives empty quoted values, and the preview still succeeds.
  testkit::write_text(install_dir / "install.json", R"({"vfs": ""})");
  EXPECT_EQ(invoke("launch_preview", {{"settings", core::to_json(settings)}}),
            Json("QUORVANE2_VFS='' PS3_LANG=pt PS3_VERBOSE=0 ''"));

  settings.install_dir = (sandbox.root() / "none").string();
  // A missing install folder fails with the same error that resolve_install gives for that folder.
  EXPECT_EQ(invoke("launch_preview", {{"settings", core::to_json(settings)}}),
            std::unexpected(game_install::resolve_install(settings.install_dir).error()));
}

}  // namespace
