/*
 * Checks the prepare helpers that tell whether the game or a rebuild is running, and the lock that
 * allows one setup at a time. is_rebuild_command and is_game_executable classify one process line
 * each. take_lock returns a variant of LockHeld, LockBusy or LockFailed for prepare.lock in the
 * data folder. process_lines lists processes by executable path or whole command line, and
 * game_running and rebuild_running are checked against real child processes.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>

#include "platform/process.h"
#include "prepare/busy.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

TEST(RebuildCommand, CountsOnlyRealRebuilds) {
  // The rebuild script's path; the cases place it after various interpreters and options.
  const std::string script = "/Users/me/quorvane2-lle/tools/rebuild.py";
  struct Case {
    std::string line;
    bool rebuild;
  };
  // The cases show the rules: the first word must be a python program in any case, folder or
  // version; only the first place the script's name appears counts, and a space or a slash must
  // come before it; -c or -m before the first non-option word rules the line out; and --dry-run,
  // --check-json or --list-steps after the script mean no real rebuild.
  const Case cases[] = {
      {"/opt/homebrew/bin/python3.12 -u " + script + " --game /g --out /o --nice 10", true},
      {"python3 -u " + script + " --game /g --dry-run", false},
      {"python3 -u " + script + " --check-json", false},
      {"python3 " + script + " --list-steps", false},
      {"--dry-run python3 -u " + script, false},             // not a python program first
      {"python3 --dry-run " + script + " --game /g", true},  // words before the script are not looked at
      {"python3 -c " + script, false},
      {"python3 -m " + script, false},
      {"python3 -u -X dev " + script + " --game /g", true},
      {"python3 -u helper.py -c " + script, true},  // "-c" after the first non-option piece
      {"PYTHON3 " + script, true},
      {"/usr/local/bin/Python3.12 " + script, true},
      {"py " + script, false},
      {"pytho " + script, false},
      {script + " --game /g", false},
      {"python3 /x/myquorvane2-lle/tools/rebuild.py /x/quorvane2-lle/tools/rebuild.py", false},
      {"python3 quorvane2-lle/tools/rebuild.py", true},
      {"python3\tquorvane2-lle/tools/rebuild.py", false},  // a tab is not a blank before the script
      {"python3", false},
      {"", false},
  };
  // The line is streamed into the failure message to show which case failed.
  for (const auto& c : cases) EXPECT_EQ(prepare::is_rebuild_command(c.line), c.rebuild) << c.line;
}

TEST(GameExecutable, BothFormsAndNothingLonger) {
  // The executable counts only in build under the checkout folder, either bare or as the app
  // bundle's Contents/MacOS executable; a longer name, another parent folder or a path not
  // starting at / does not.
  EXPECT_TRUE(prepare::is_game_executable("/Users/me/port/quorvane2-lle/build/Quorvane2Recomp"));
  EXPECT_TRUE(
      prepare::is_game_executable("/Users/me/quorvane2-lle/build/Quorvane2Recomp.app/Contents/MacOS/Quorvane2Recomp"));
  EXPECT_FALSE(prepare::is_game_executable("/Users/me/quorvane2-lle/build/Quorvane2Recomp2"));
  EXPECT_FALSE(prepare::is_game_executable("/Users/me/install/bin/Quorvane2Recomp"));
  EXPECT_FALSE(prepare::is_game_executable("quorvane2-lle/build/Quorvane2Recomp"));
}

class SetupLock : public testkit::SandboxTest {};

TEST_F(SetupLock, OneHolderAtATime) {
  auto first = prepare::take_lock();
  ASSERT_TRUE(std::holds_alternative<prepare::LockHeld>(first));
  EXPECT_TRUE(fs::is_regular_file(sandbox.data_root() / "prepare.lock"));
  // A second take from the same process is busy: the lock belongs to the open file, not to the
  // process.
  EXPECT_TRUE(std::holds_alternative<prepare::LockBusy>(prepare::take_lock()));
  // Overwriting the variant destroys LockHeld, which closes the file and so releases the lock.
  first = prepare::LockBusy{};  // closes the file
  EXPECT_TRUE(std::holds_alternative<prepare::LockHeld>(prepare::take_lock()));
}

TEST_F(SetupLock, FailsWhenTheDataFolderCannotBeMade) {
  // A file named Library stops the data folder from being made, so the message is that folder's
  // path and then the system text.
  testkit::write_text(sandbox.home() / "Library", "a file where a folder goes");
  auto lock = prepare::take_lock();
  ASSERT_TRUE(std::holds_alternative<prepare::LockFailed>(lock));
  const auto& message = std::get<prepare::LockFailed>(lock).message;
  EXPECT_TRUE(message.starts_with(sandbox.data_root().string() + ": ")) << message;
  EXPECT_TRUE(message.ends_with("Not a directory")) << message;
}

// A FIFO in the lock's place fails at once instead of waiting for a reader.
TEST_F(SetupLock, FifoInItsPlaceFails) {
  fs::create_directories(sandbox.data_root());
  ASSERT_EQ(::mkfifo((sandbox.data_root() / "prepare.lock").c_str(), 0600), 0);
  EXPECT_TRUE(std::holds_alternative<prepare::LockFailed>(prepare::take_lock()));
}

class ProcessList : public testkit::SandboxTest {};

// The list holds executable paths and whole command lines, trimmed.
TEST_F(ProcessList, SeesGamesAndRebuilds) {
  const fs::path game = sandbox.root() / "dev/quorvane2-lle/build/Quorvane2Recomp";
  fs::create_directories(game.parent_path());
  // A copy of sleep under the game's name, so that path shows up as a running process.
  fs::copy_file("/bin/sleep", game);
  const fs::path script = sandbox.root() / "dev/quorvane2-lle/tools/rebuild.py";
  fs::create_directories(script.parent_path());
  testkit::write_text(script, "import time\ntime.sleep(1000)\n");

  sandbox.set_env("PATH", "/usr/bin:/bin");  // the interpreter itself, not a wrapper script around it
  auto game_child = platform::spawn(platform::Command(game.string(), {"1000"}));
  // A real python3 running the script with rebuild arguments; "my copy" holds a space.
  auto script_child = platform::spawn(platform::Command("python3", {"-u", script.string(), "--game", "my copy"}));
  ASSERT_TRUE(game_child && script_child);

  // comm lines give the executable path alone; args lines give the path and then the arguments,
  // separated by spaces.
  const auto comm = prepare::process_lines(platform::ProcessField::comm);
  EXPECT_NE(std::ranges::find(comm, game.string()), comm.end());
  const auto args = prepare::process_lines(platform::ProcessField::args);
  EXPECT_NE(std::ranges::find(args, game.string() + " 1000"), args.end());
  EXPECT_TRUE(prepare::game_running());
  EXPECT_TRUE(prepare::rebuild_running());

  // Both children are killed and reaped so that neither outlives the test.
  for (pid_t pid : {game_child->pid, script_child->pid}) {
    ::kill(pid, SIGKILL);
    platform::wait_exit(pid);
  }
}

}  // namespace
