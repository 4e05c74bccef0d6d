#pragma once

// A child process watched by threads of its own: one reader per piped output
// stream and one waiter. The Homebrew install, the rebuild and the game use it.

#include <sys/types.h>

#include <expected>
#include <functional>
#include <string>

#include "platform/error.h"
#include "platform/process.h"

namespace core {

class Runtime;

/// How a watched child ended.
struct ChildExit {
  int code = -1;        // the exit status; -1 for a signal, a stopped process or a failed wait
  bool waited = false;  // whether waiting for the child succeeded
  int status = 0;       // the raw wait status, when waited
};

/// What the watching threads call; every member may be empty. The callbacks run
/// on the watching threads, which the run time waits for when it ends: whatever
/// they touch must outlive the run time.
struct ChildWatch {
  /// One line of standard output or standard error, without its line feed and
  /// a carriage return before it. The two readers run at the same time. Once
  /// the child has ended they read on for `platform::LineReader::end_grace` at
  /// most, so a helper it left running with its output (a build server) does
  /// not keep them going.
  std::function<void(std::string)> out_line;
  std::function<void(std::string)> err_line;
  /// The child has ended but is not reaped yet, so its process id (and group
  /// id) cannot have been given to another program: clear the stored id here.
  std::function<void()> ended;
  /// After the child was reaped, with how it ended.
  std::function<void(ChildExit)> exited;
};

/// A child started in a process group of its own (group id = process id).
/// Dropped without `watch`, its group is killed and the child reaped.
class WatchedChild {
 public:
  /// Starts the command as it is, but always as the leader of a new process group.
  static std::expected<WatchedChild, platform::Error> start(platform::Command command);

  WatchedChild(WatchedChild&& other) noexcept;
  WatchedChild& operator=(WatchedChild&&) = delete;
  WatchedChild(const WatchedChild&) = delete;
  WatchedChild& operator=(const WatchedChild&) = delete;
  ~WatchedChild();

  pid_t pid() const { return m_child.pid; }

  /// Hands the child to its threads, started by `runtime`: a reader per piped
  /// stream, then the waiter.
  /// Store the process id before `ended` can run: either before this call, or
  /// under a lock that is held across it and that `ended` takes.
  /// Fails only when a thread cannot be made; the child is then killed and reaped
  /// and no callback of `watch` but the readers' may have run.
  std::expected<void, platform::Error> watch(ChildWatch watch, Runtime& runtime) &&;

 private:
  explicit WatchedChild(platform::Child child) : m_child(child) {}
  void kill_and_reap();

  platform::Child m_child;  // pid -1 once handed over
};

/// Asks a watched child's whole process group to end (SIGTERM to the group);
/// a group that is already gone is no failure.
void kill_tree(pid_t pid);

}  // namespace core
