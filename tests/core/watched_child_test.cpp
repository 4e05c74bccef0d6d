/*
 * Tests core::WatchedChild. start launches a command as the leader of its own process group.
 * watch, given ChildWatch callbacks and a Runtime, hands on each piped stream line by line, calls
 * ended while the child can still be signalled, and calls exited with its ChildExit once it is
 * reaped. Callbacks run on the runtime's watching threads, so results go into a mutex-guarded Seen
 * shared by pointer, and the test thread polls it with testkit::wait_until. Other tests cover
 * kill_tree on the whole group, the 64 KiB cap on runs without a line feed, a dropped child being
 * killed and reaped, and start's error text.
 */
#include "core/watched_child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "testkit.h"

namespace {

using core::ChildExit;
using core::ChildWatch;
using core::WatchedChild;

platform::Command shell_script(std::string script) {
  // Both streams are piped so watch has lines to hand on; UnpipedStreamsLeaveOnlyTheWaiter shows
  // that unpiped output reaches no callback.
  platform::Command command("/bin/sh", {"-c", std::move(script)});
  command.out = platform::Output::pipe();
  command.err = platform::Output::pipe();
  return command;
}

// Everything the watching threads report, for the test thread to wait on.
struct Seen {
  std::mutex mutex;
  std::vector<std::string> out;
  std::vector<std::string> err;
  std::vector<std::string> order;  // "ended" and "exited" as they come
  std::optional<ChildExit> exit;

  template <class Fn>
  auto with(Fn fn) {
    std::lock_guard lock(mutex);
    return fn();
  }
};

ChildWatch recording(const std::shared_ptr<Seen>& seen) {
  ChildWatch watch;
  // Each callback captures the shared_ptr by value, keeping Seen alive while any watching thread
  // still holds a callback.
  watch.out_line = [seen](std::string line) { seen->with([&] { seen->out.push_back(std::move(line)); }); };
  watch.err_line = [seen](std::string line) { seen->with([&] { seen->err.push_back(std::move(line)); }); };
  watch.ended = [seen] { seen->with([&] { seen->order.push_back("ended"); }); };
  watch.exited = [seen](ChildExit exit) {
    seen->with([&] {
      seen->order.push_back("exited");
      seen->exit = exit;
    });
  };
  return watch;
}

// Starts the watching threads; the tests wait for what they watch, so one run
// time serves them all.
core::Runtime& runtime() {
  // A function-local static, built on first use and destroyed at program exit.
  static core::Runtime shared;
  return shared;
}

bool has_exited(const std::shared_ptr<Seen>& seen) {
  // Polls until exited has stored a result; false if wait_until gives up first.
  return testkit::wait_until([&] { return seen->with([&] { return seen->exit.has_value(); }); });
}

TEST(WatchedChild, HandsOnTheLinesOfBothStreamsAndTheExitCode) {
  auto seen = std::make_shared<Seen>();
  // The printf calls test that a CR LF ending is reduced to "crlf" and that a final line with no
  // line feed is still handed on as "last".
  auto child = WatchedChild::start(shell_script("echo out1; echo err1 >&2; printf 'crlf\\r\\n'; printf last; exit 3"));
  ASSERT_TRUE(child) << child.error().text;
  ASSERT_TRUE(std::move(*child).watch(recording(seen), runtime()));

  ASSERT_TRUE(has_exited(seen));
  // The lines are awaited on their own rather than assumed complete once the exit is seen.
  ASSERT_TRUE(
      testkit::wait_until([&] { return seen->with([&] { return seen->out.size() == 3 && seen->err.size() == 1; }); }));
  seen->with([&] {
    EXPECT_EQ(seen->out, (std::vector<std::string>{"out1", "crlf", "last"}));
    EXPECT_EQ(seen->err, (std::vector<std::string>{"err1"}));
    EXPECT_EQ(seen->order, (std::vector<std::string>{"ended", "exited"}));
    // code is the exit status 3, while status is the raw wait value, read with WIFEXITED.
    EXPECT_EQ(seen->exit->code, 3);
    EXPECT_TRUE(seen->exit->waited);
    EXPECT_TRUE(WIFEXITED(seen->exit->status));
  });
}

// Reading one stream to its end first would stall: the child blocks on a full
// standard-error pipe and never closes standard output.
TEST(WatchedChild, DrainsBothStreamsAtOnce) {
  auto seen = std::make_shared<Seen>();
  auto child = WatchedChild::start(shell_script(
      "echo first; i=0; while [ $i -lt 20000 ]; do echo \"error line $i\" >&2; i=$((i+1)); done; echo done"));
  ASSERT_TRUE(child);
  ASSERT_TRUE(std::move(*child).watch(recording(seen), runtime()));

  ASSERT_TRUE(testkit::wait_until(
      [&] { return seen->with([&] { return seen->out.size() == 2 && seen->err.size() == 20000; }); },
      std::chrono::seconds(60)));
  seen->with([&] {
    EXPECT_EQ(seen->out.back(), "done");
    EXPECT_EQ(seen->err.back(), "error line 19999");
  });
  EXPECT_TRUE(has_exited(seen));
}

// A build tool that writes a long run without a line feed: each stream hands
// on the first 64 KiB of the run, and the lines after it still come.
TEST(WatchedChild, CutsARunWithoutLineFeedAndGoesOn) {
  auto seen = std::make_shared<Seen>();
  // 20000000 x's on standard output and 300000 y's on standard error, each far over 64 KiB, each
  // followed by a line feed and then "after".
  auto child = WatchedChild::start(shell_script(
      "head -c 20000000 /dev/zero | tr '\\0' x; echo; echo after; head -c 300000 /dev/zero | tr '\\0' y >&2; "
      "echo >&2; echo after >&2"));
  ASSERT_TRUE(child);
  ASSERT_TRUE(std::move(*child).watch(recording(seen), runtime()));

  ASSERT_TRUE(has_exited(seen));
  ASSERT_TRUE(
      testkit::wait_until([&] { return seen->with([&] { return seen->out.size() == 2 && seen->err.size() == 2; }); }));
  constexpr std::size_t cap = 64 * 1024;
  seen->with([&] {
    // cap is 65536: only the first 64 KiB of a run is kept and the rest up to its line feed is
    // dropped, so each stream yields exactly two lines.
    EXPECT_EQ(seen->out[0].size(), cap);
    EXPECT_EQ(seen->out[0].find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(seen->out[1], "after");
    EXPECT_EQ(seen->err[0].size(), cap);
    EXPECT_EQ(seen->err[0].find_first_not_of('y'), std::string::npos);
    EXPECT_EQ(seen->err[1], "after");
  });
}

// The stored id is cleared while the child is a zombie: its id and group id are
// still taken, so a cancel that saw the id cannot signal another program.
TEST(WatchedChild, EndedRunsBeforeTheChildIsReaped) {
  struct Probe {
    std::mutex mutex;
    bool ended_seen = false;
    bool alive_at_ended = false;
    bool group_at_ended = false;
    bool gone_at_exited = false;
  };
  auto probe = std::make_shared<Probe>();
  auto child = WatchedChild::start(shell_script("exit 0"));
  ASSERT_TRUE(child);
  // The pid is read before watch, because the child is moved into it.
  const pid_t pid = child->pid();
  ChildWatch watch;
  watch.ended = [probe, pid] {
    std::lock_guard lock(probe->mutex);
    probe->ended_seen = true;
    // Signal 0 only checks existence: at ended both the process and its group (-pid) must still
    // exist, so the child is not yet reaped.
    probe->alive_at_ended = ::kill(pid, 0) == 0;
    probe->group_at_ended = ::kill(-pid, 0) == 0;
  };
  watch.exited = [probe, pid](ChildExit) {
    std::lock_guard lock(probe->mutex);
    // ESRCH means the pid no longer exists: by exited the child has been reaped.
    probe->gone_at_exited = ::kill(pid, 0) != 0 && errno == ESRCH;
  };
  ASSERT_TRUE(std::move(*child).watch(std::move(watch), runtime()));

  ASSERT_TRUE(testkit::wait_until([&] {
    std::lock_guard lock(probe->mutex);
    return probe->gone_at_exited;
  }));
  std::lock_guard lock(probe->mutex);
  EXPECT_TRUE(probe->ended_seen);
  EXPECT_TRUE(probe->alive_at_ended);
  EXPECT_TRUE(probe->group_at_ended);
}

TEST(WatchedChild, KillTreeEndsTheChildAndItsGrandchild) {
  auto seen = std::make_shared<Seen>();
  // The shell prints the background sleep's pid and then waits, so it lives until the sleep ends
  // or is killed.
  auto child = WatchedChild::start(shell_script("sleep 1000 & echo $!; wait"));
  ASSERT_TRUE(child);
  const pid_t pid = child->pid();
  // The child leads its own group, which lets kill_tree reach the grandchild through the group id.
  EXPECT_EQ(::getpgid(pid), pid);
  ASSERT_TRUE(std::move(*child).watch(recording(seen), runtime()));

  ASSERT_TRUE(testkit::wait_until([&] { return seen->with([&] { return !seen->out.empty(); }); }));
  const pid_t grandchild = std::stoi(seen->with([&] { return seen->out.front(); }));
  EXPECT_EQ(::getpgid(grandchild), pid);
  // The shell must die by SIGTERM, so the exit reports code -1 with WTERMSIG giving SIGTERM.
  core::kill_tree(pid);

  ASSERT_TRUE(has_exited(seen));
  seen->with([&] {
    EXPECT_EQ(seen->exit->code, -1);
    EXPECT_TRUE(seen->exit->waited);
    EXPECT_TRUE(WIFSIGNALED(seen->exit->status));
    EXPECT_EQ(WTERMSIG(seen->exit->status), SIGTERM);
  });
  EXPECT_TRUE(testkit::wait_until([&] { return testkit::process_gone(grandchild); }));
  core::kill_tree(pid);  // the group is gone: nothing happens
}

TEST(WatchedChild, UnpipedStreamsLeaveOnlyTheWaiter) {
  auto seen = std::make_shared<Seen>();
  platform::Command command("/bin/sh", {"-c", "echo ignored; exit 0"});
  // The command keeps its default outputs, so no pipe exists and only the waiter reports.
  auto child = WatchedChild::start(command);
  ASSERT_TRUE(child);
  ASSERT_TRUE(std::move(*child).watch(recording(seen), runtime()));
  ASSERT_TRUE(has_exited(seen));
  seen->with([&] {
    EXPECT_EQ(seen->exit->code, 0);
    EXPECT_TRUE(seen->out.empty());
  });
}

// Whatever the callbacks touch is owned beside the run time: once it has
// ended, no watching thread is left to reach it.
TEST(WatchedChild, TheRunTimeWaitsForTheWatchingThreadsWhenItEnds) {
  auto seen = std::make_shared<Seen>();
  {
    // A runtime local to this block: leaving the block must wait for the watching threads, so exit
    // and out are final when checked below.
    core::Runtime own;
    auto child = WatchedChild::start(shell_script("sleep 1; echo late; exit 4"));
    ASSERT_TRUE(child);
    ASSERT_TRUE(std::move(*child).watch(recording(seen), own));
  }
  seen->with([&] {
    ASSERT_TRUE(seen->exit);
    EXPECT_EQ(seen->exit->code, 4);
    EXPECT_EQ(seen->out, (std::vector<std::string>{"late"}));
  });
}

TEST(WatchedChild, ADroppedChildIsKilledAndReaped) {
  pid_t pid = -1;
  {
    // Never watched, so the child's destructor at the end of this block must kill and reap it.
    auto child = WatchedChild::start(shell_script("sleep 1000"));
    ASSERT_TRUE(child);
    pid = child->pid();
  }
  // kill with signal 0 failing with ESRCH shows that not even a zombie remains.
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_EQ(errno, ESRCH);
}

TEST(WatchedChild, AProgramThatCannotStartAnswersTheSystemError) {
  auto child = WatchedChild::start(platform::Command("/nonexistent/program"));
  ASSERT_FALSE(child);
  // The error text is the system message for the failed start alone.
  EXPECT_EQ(child.error().text, "No such file or directory");
}

}  // namespace
