/*
 * Tests game::play, game::stop_game and game::game_command through the GameTest fixture. Each play
 * test installs a fake game whose start script is a one-line shell body, sets shared app state
 * such as updating, game_pid, exit_with_game or session, and calls play on the shell's main loop.
 * Results are checked through the expected answer, the state fields a launch sets or clears, the
 * log file under the data root, and the exit codes recorded once the child ends. The game_command
 * tests run the built command directly and read back the working folder and environment the script
 * saw.
 */
#include "game/play.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/app_state.h"
#include "game/game_command.h"
#include "game_fixture.h"
#include "game_install/install.h"
#include "saves/slots.h"
#include "scoped_cwd.h"
#include "testkit.h"
#include "tools/tools.h"

namespace {

namespace fs = std::filesystem;
using game_test::GameTest;

// Wraps game::play so every test starts the game the same way and counts successful launches in
// the fixture's started and debug_started counters.
class Play : public GameTest {
 protected:
  std::expected<game::PlayStarted, std::string> play(bool diagnostic = false) {
    std::expected<game::PlayStarted, std::string> answer;
    // game::play has to run on the shell's main thread; run_on_main_and_wait blocks until the
    // lambda has stored the answer, so answer is only read after it is set.
    core::run_on_main_and_wait(shell, [&] { answer = game::play(app, diagnostic); });
    // A failed start adds to neither counter, and a diagnostic start adds to both, so the counts
    // match the games actually launched.
    if (answer) ++started;
    if (answer && diagnostic) ++debug_started;
    return answer;
  }

  // The game's log lives at logs/game.log under the sandbox's data root.
  fs::path log_file() { return sandbox.data_root() / "logs/game.log"; }
};

// The updating check is made before any check of a running game: even with a pid set, play answers
// the update message.
TEST_F(Play, RefusedWhileUpdatingEvenWithTheGameRunning) {
  install_game("exit 0");
  state.updating.set(true);
  state.game_pid.set(4242);
  EXPECT_EQ(play(), std::unexpected(std::string("the app is updating: wait for it to finish")));
  // Resets the pid so the value set above does not outlive this test.
  state.game_pid.set(std::nullopt);
}

// With install_dir pointing at a missing folder, play passes on built_install's own error text
// unchanged.
TEST_F(Play, WithoutABuiltGameAnswersTheInstallMessage) {
  core::Settings settings = core::Settings::defaults();
  settings.install_dir = (sandbox.root() / "nowhere").string();
  ASSERT_TRUE(core::write_settings(settings));
  EXPECT_EQ(play(), std::unexpected(game_install::built_install(settings).error()));
}

TEST_F(Play, StartFailureNamesTheScriptAndLeavesNoGame) {
  const auto install = install_game("exit 0");
  fs::create_directories(log_file().parent_path());
  testkit::write_text(log_file(), "old log");
  // Removing the port folder makes the process itself fail to start, unlike removing only run.sh
  // below.
  fs::remove_all(install.port_dir);

  // The error is the script path followed by the system's text for a missing file.
  EXPECT_EQ(play(), std::unexpected(install.run_sh.string() + ": No such file or directory"));
  // A failed start records neither game_pid nor game_log, though the old log was already
  // truncated.
  EXPECT_FALSE(state.game_pid.get());
  EXPECT_EQ(testkit::read_text(log_file()), "");  // emptied before the start
  EXPECT_FALSE(state.game_log.get());
}

// A FIFO at the log path: the expected text is the system's message for a non-blocking open for
// writing with no reader, so play fails instead of hanging.
TEST_F(Play, LogThatIsAFifoFailsInsteadOfWaiting) {
  install_game("exit 0");
  fs::create_directories(log_file().parent_path());
  ASSERT_EQ(::mkfifo(log_file().c_str(), 0600), 0);
  EXPECT_EQ(play(), std::unexpected(std::string("No such device or address")));
  EXPECT_FALSE(state.game_pid.get());
}

// A plain file where the reports folder goes makes diagnostic mode fail with the not-a-directory
// text before anything starts, so neither a game nor a session is recorded.
TEST_F(Play, DebugModeRefusedWhenTheReportFolderCannotBeMade) {
  install_game("exit 0");
  const auto reports = sandbox.data_root() / "reports";
  fs::create_directories(reports.parent_path());
  testkit::write_text(reports, "a file where the reports go");
  EXPECT_EQ(play(true), std::unexpected(reports.string() + ": Not a directory"));
  EXPECT_FALSE(state.game_pid.get());
  EXPECT_FALSE(state.session.get());
}

// With run.sh removed the start still succeeds because /bin/sh is what gets launched; the recorded
// exit code must equal the one /bin/sh gives for the missing script, run again here for
// comparison.
TEST_F(Play, MissingStartScriptIsTheShellsOwnExit) {
  const auto install = install_game("exit 0");
  fs::remove(install.run_sh);
  ASSERT_TRUE(play());
  ASSERT_TRUE(wait_for_exits(1));
  const auto shell_code = platform::run_wait(platform::Command("/bin/sh", {install.run_sh.string()}));
  ASSERT_TRUE(shell_code);
  EXPECT_NE(*shell_code, 0);
  EXPECT_EQ(exit_codes(), std::vector<int>{*shell_code});
  EXPECT_FALSE(state.game_pid.get());
}

// With exit_with_game on, a game exiting with 0 makes the shell quit with code 0; wait_until polls
// because the quit comes after the exit is noticed.
TEST_F(Play, ExitWithGameQuitsAfterExitCodeZeroOnly) {
  install_game("exit 0");
  state.exit_with_game.set(true);
  ASSERT_TRUE(play());
  ASSERT_TRUE(testkit::wait_until([&] { return shell.quit_code().has_value(); }));
  EXPECT_EQ(shell.quit_code(), 0);
}

// A game ended by stop_game is recorded with exit code -1, and exit_with_game does not quit for
// it; drain_main_loop lets any pending quit run before quit_code is checked.
TEST_F(Play, ExitWithGameStaysAfterAStop) {
  install_game("exec sleep 600");
  state.exit_with_game.set(true);
  ASSERT_TRUE(play());
  core::run_on_main_and_wait(shell, [&] { game::stop_game(state); });
  ASSERT_TRUE(wait_for_exits(1));
  EXPECT_EQ(exit_codes(), std::vector<int>{-1});
  drain_main_loop();
  EXPECT_FALSE(shell.quit_code());
}

// A file standing where the backups folder goes makes the backup fail, yet play still succeeds,
// with backup empty and backup_error naming the backups path.
TEST_F(Play, FailedBackupStillStartsTheGame) {
  install_game("exit 0");
  const auto locations = saves::save_locations(core::load_settings_file());
  // The comma expression creates the slot folder first, then passes the DATA path to write_text,
  // so there is a save to back up.
  testkit::write_text((fs::create_directories(locations.port_savedata() / "QZRV41729-SLOT0"),
                       locations.port_savedata() / "QZRV41729-SLOT0/DATA"),
                      "save");
  fs::create_directories(locations.backups.parent_path());
  testkit::write_text(locations.backups, "a file where the backups folder goes");

  auto answer = play();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_FALSE(answer->backup);
  ASSERT_TRUE(answer->backup_error);
  EXPECT_NE(answer->backup_error->find(locations.backups.string()), std::string::npos) << *answer->backup_error;
  EXPECT_TRUE(wait_for_exits(1));
}

// With save_backups_keep at 0 no backup is tried even with a save present: only log is set in the
// JSON answer, and backup, backupError and report are null.
TEST_F(Play, NoBackupsKeptMeansNoBackup) {
  core::Settings settings = core::Settings::defaults();
  settings.save_backups_keep = 0;
  install_game("exit 0", settings);
  const auto slot = saves::save_locations(settings).port_savedata() / "QZRV41729-SLOT0";
  fs::create_directories(slot);
  testkit::write_text(slot / "DATA", "save");

  auto answer = play();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(
      game::to_json(*answer).dump(),
      platform::Json({{"log", log_file().string()}, {"backup", nullptr}, {"backupError", nullptr}, {"report", nullptr}})
          .dump());
}

// A normal start leaves an earlier session's folder in place; its end clears the live flag.
TEST_F(Play, GameEndClearsTheSessionsLiveFlag) {
  install_game("exit 0");
  // An earlier session, marked live, with its own report folder.
  state.session.set(core::Session{sandbox.root() / "reports/r1", true});
  ASSERT_TRUE(play());
  ASSERT_TRUE(wait_for_exits(1));
  const auto session = state.session.get();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->report_dir, sandbox.root() / "reports/r1");
  // A normal start keeps that report_dir; only the game's end turns live off.
  EXPECT_FALSE(session->live);
}

// stop_game with no game running leaves game_pid unset and does not fail.
TEST_F(Play, StopWithoutAGameDoesNothing) {
  core::run_on_main_and_wait(shell, [&] { game::stop_game(state); });
  EXPECT_FALSE(state.game_pid.get());
}

// The game's process: the port's folder, the tool path, no headless switches,
// and the user's lines applied last.
TEST_F(Play, GameCommandSetsTheEnvironmentInOrder) {
  // Set in the test process so the game's environment can be seen to drop or override them.
  sandbox.set_env("HEADLESS", "1");
  sandbox.set_env("LANTERNIX_METAL_HEADLESS", "1");
  core::Settings settings = core::Settings::defaults();
  // The user's lines set HEADLESS again, so their value wins over the dropped one.
  settings.extra_env = "HEADLESS=again\nPS3_VERBOSE=1";
  const auto fake = testkit::make_install(sandbox.root() / "install");
  auto install = game_install::resolve_install(fake.dir);
  ASSERT_TRUE(install);
  const auto dump = sandbox.root() / "env.txt";
  // The script writes its working folder on the first line, then its whole environment after it.
  testkit::write_executable(fake.run_sh, "#!/bin/sh\npwd > '" + dump.string() + "'\nenv >> '" + dump.string() + "'\n");

  auto [command, env] = game::game_command(settings, *install, std::nullopt);
  EXPECT_EQ(command.program, "/bin/sh");
  EXPECT_EQ(command.args, std::vector<std::string>{fake.run_sh.string()});
  // The last user line is also the last entry of env, showing user lines are applied last.
  EXPECT_EQ(env.back(), (std::pair<std::string, std::string>{"PS3_VERBOSE", "1"}));
  auto ran = platform::run_wait(command);
  ASSERT_TRUE(ran);
  EXPECT_EQ(*ran, 0);

  const std::string seen = testkit::read_text(dump);
  // The working folder is the port folder.
  EXPECT_TRUE(seen.starts_with(fake.port_dir.string() + "\n")) << seen;
  EXPECT_NE(seen.find("\nPATH=" + tools::tool_path() + "\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\nHEADLESS=again\n"), std::string::npos) << seen;
  // This variable is absent entirely, not just overridden.
  EXPECT_EQ(seen.find("LANTERNIX_METAL_HEADLESS"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\nPS3_VERBOSE=1\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\nQUORVANE2_VFS=" + fake.vfs.string() + "\n"), std::string::npos) << seen;
}

// The start script reaches the shell absolute: the one the shell would find
// from the port's folder, but never a name it could take for an option.
TEST_F(Play, GameCommandHandsTheShellAnAbsoluteScript) {
  // Builds an InstallInfo holding only the two paths and returns the argument list game_command
  // gives the shell.
  const auto script_of = [](std::string port_dir, std::string run_sh) {
    game_install::InstallInfo install;
    install.port_dir = std::move(port_dir);
    install.run_sh = std::move(run_sh);
    return game::game_command(core::Settings::defaults(), install, std::nullopt).command.args;
  };
  using Args = std::vector<std::string>;
  // A relative script whose name looks like an option is joined to port_dir, so the shell sees
  // /port/-s, never the option -s.
  EXPECT_EQ(script_of("/port", "-s"), Args{"/port/-s"});
  EXPECT_EQ(script_of("/port", "/elsewhere/run.sh"), Args{"/elsewhere/run.sh"});
  // Relative port folders resolve against the current folder, which ScopedCwd sets to the sandbox
  // root for the rest of the test.
  testkit::ScopedCwd cwd(sandbox.root());
  EXPECT_EQ(script_of("port", "run.sh"), Args{(fs::current_path() / "port/run.sh").string()});
  // An empty port_dir still yields an absolute path, so -c cannot reach the shell as an option.
  EXPECT_EQ(script_of("", "-c"), Args{(fs::current_path() / "-c").string()});
}

}  // namespace
