#pragma once

// The shared test kit. Typical use:
//
//   #include "testkit.h"
//
//   class SavesTest : public testkit::SandboxTest {};   // temp HOME + fakes on PATH
//
//   TEST_F(SavesTest, Something) {
//     auto home = sandbox.home();                        // HOME points here
//     sandbox.add_fake("brew", "echo installed; exit 0");   // fakes/brew, first on PATH
//     auto log = sandbox.fake_log("open");               // where fakes/open records calls
//     auto run = testkit::run({"pgrep", "-x", "steam_osx"});
//     EXPECT_EQ(run.code, 1);
//   }
//
// Every sandbox starts with a copy of each script in tests/fakes/ (open, pgrep,
// ...; see the comment at the top of each), so no test reaches the real program.
// HOME, PATH and every variable set through the sandbox are restored afterwards,
// and the temporary folder is removed.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/programs.h"

namespace testkit {

/// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

/// Sets (or with nullopt unsets) an environment variable until destroyed.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

/// A temporary HOME and a fakes folder first on PATH, for one test.
/// Also restores the platform program table when it ends.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  /// The temporary folder holding home/ and fakes/ (free for other scratch files).
  const std::filesystem::path& root() const { return m_root.path(); }
  /// The folder HOME points to (exists, empty at start).
  std::filesystem::path home() const { return root() / "home"; }
  /// The folder put first on PATH.
  std::filesystem::path fakes() const { return root() / "fakes"; }
  /// The launcher's data folder under this HOME (not created).
  std::filesystem::path data_root() const;

  /// Writes fakes/<name> as an executable "#!/bin/sh" script with `body`.
  std::filesystem::path add_fake(std::string_view name, std::string_view body);
  /// Removes fakes/<name>, so the program is looked up further down PATH.
  void remove_fake(std::string_view name);
  /// The file where the fake `name` from tests/fakes/ records its calls
  /// (one line per argument, then a line "--end--"); read it with read_calls.
  std::filesystem::path fake_log(std::string_view name) const;

  /// Sets an environment variable for the rest of the test.
  void set_env(std::string name, std::optional<std::string> value);

  /// A program table whose absolute paths all point into the fakes folder
  /// (fakes/ps, fakes/osascript, fakes/brew, ...); install it with platform::set_programs.
  platform::Programs fake_programs() const;

  /// Runs `fn` in a child process that file permissions bind, and answers what it
  /// returned: as root (CI runs as root) the child first drops to the user
  /// "nobody" and the group "nogroup" with no other groups, as
  /// `setpriv --reuid=nobody --regid=nogroup --clear-groups` does. The child is
  /// forked, not started again, so it never needs the checkout or the test
  /// program, which may lie in a folder only root may enter: prepare what it
  /// needs in the sandbox first. The sandbox's folder is opened to others so the
  /// child reaches the files in it, and its fakes so it runs them. A child that
  /// fails fails the test.
  std::string unprivileged(const std::function<std::string()>& fn);
  /// Makes `path` and everything below it (links not followed) belong to the
  /// user and group `unprivileged` drops to, so its child may change them as
  /// their owner does; nothing to do unless running as root.
  void give_to_unprivileged(const std::filesystem::path& path);

 private:
  TempDir m_root;
  std::vector<std::unique_ptr<ScopedEnv>> m_env;
  platform::Programs m_saved_programs;
};

/// A gtest fixture holding a Sandbox.
class SandboxTest : public ::testing::Test {
 protected:
  Sandbox sandbox;
};

/// The folder holding the shared fake scripts (tests/fakes in the source tree).
std::filesystem::path fakes_source_dir();

/// What `run` saw.
struct RunResult {
  int code = -1;  // exit code, -1 for a signal or when it could not start
  std::string out;
  std::string err;  // the start failure's text when it could not start
};

/// Runs a program (looked up on PATH) with its arguments, stdin closed, and
/// captures both streams; `env` changes are applied in order.
RunResult run(std::vector<std::string> argv, std::vector<std::pair<std::string, std::optional<std::string>>> env = {},
              std::optional<std::filesystem::path> cwd = {});

/// Whole-file helpers that fail the test on error.
std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, std::string_view text);

/// Whether the process has ended: there is no such process, or only a zombie
/// that nobody has reaped yet (read from /proc).
bool process_gone(pid_t pid);

/// The processes still running whose command line holds `text` (from /proc).
std::vector<pid_t> processes_naming(std::string_view text);

/// Kills (SIGKILL) each of `processes_naming(text)`: a test's way out of a run
/// that waits for a process it should have ended.
void kill_processes_naming(std::string_view text);

/// Polls `ready` every 10 ms until it answers true or `timeout` passes.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// The lines of the fake's log as calls: each call is its argument list.
std::vector<std::vector<std::string>> read_calls(const std::filesystem::path& log);

}  // namespace testkit
