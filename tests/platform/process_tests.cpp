#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <stop_token>

#include <fmt/format.h>

#include "platform/unique_fd.h"
#include "process_fixture.h"
#include "scoped_cwd.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using platform::Command;
using platform::Output;

using process_test::ProcessTest;
using process_test::shell;

// A bound no test's output comes near.
constexpr std::size_t ample_bytes = 16 * 1024 * 1024;

std::string stdout_of(Command command) {
  command.out = Output::pipe();
  auto captured = platform::run_capture(std::move(command), ample_bytes);
  EXPECT_TRUE(captured.has_value()) << (captured ? "" : captured.error().text);
  return captured ? captured->out : "";
}

/// Our children that have ended but were not reaped, in ascending order.
std::vector<pid_t> zombie_children() {
  std::vector<pid_t> zombies;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Any process of the machine may end between the listing and the read,
    // which then fails (ESRCH): read as a line, that leaves it empty, where a
    // stream iterator would throw.
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat;
    std::getline(stat_file, stat);
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (state == 'Z' && parent == ::getpid()) zombies.push_back(std::stoi(entry.path().filename().string()));
  }
  std::ranges::sort(zombies);
  return zombies;
}

bool gone(pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

TEST_F(ProcessTest, ExitCodes) {
  EXPECT_EQ(platform::run_wait(shell("exit 7")).value(), 7);
  EXPECT_EQ(platform::run_wait(Command("true")).value(), 0);

  // Ended by a signal.
  auto child = platform::spawn(Command("sleep", {"30"}));
  ASSERT_TRUE(child.has_value());
  ::kill(child->pid, SIGKILL);
  EXPECT_EQ(platform::wait_exit(child->pid), -1);

  // A failed wait: not our child (any more).
  EXPECT_EQ(platform::wait_exit(child->pid), -1);
}

TEST_F(ProcessTest, StartFailuresCarryTheSystemText) {
  auto missing = platform::spawn(Command("q2-no-such-program"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text, "No such file or directory");
  EXPECT_FALSE(platform::run_capture(Command(sandbox.root() / "nothing"), ample_bytes).has_value());
  EXPECT_FALSE(platform::spawn(Command(sandbox.home().string())).has_value());  // a folder
}

TEST_F(ProcessTest, TextsHoldingANulByteAreRefused) {
  // The system would read each only up to the NUL and start something else.
  const std::string nul = std::string("a") + '\0' + "b";
  Command in_program("true" + nul);
  Command in_argument("true", {"x", nul});
  Command in_name("true"), in_value("true"), in_folder("true");
  in_name.set_env(nul, "x");
  in_value.set_env("Q2_X", nul);
  in_folder.cwd = sandbox.home().string() + '\0' + "/missing";
  for (const Command* command : {&in_program, &in_argument, &in_name, &in_value, &in_folder}) {
    auto child = platform::spawn(*command);
    ASSERT_FALSE(child.has_value()) << command->program;
    EXPECT_EQ(child.error().text, "Invalid argument");
  }
  // A program that cannot start either way, so that a missed check never replaces the test.
  EXPECT_EQ(platform::exec_replace(Command("q2-no-such-program", {nul})).sys, EINVAL);
}

// A path as an argument is absolute, so no program reads it as an option; with
// the current folder gone, "./" still keeps the "-" off the front.
TEST_F(ProcessTest, PathOperandsNeverReadAsOptions) {
  EXPECT_EQ(platform::path_operand("/a/-b"), "/a/-b");
  EXPECT_EQ(platform::path_operand(""), "");
  const fs::path work = sandbox.root() / "work";
  fs::create_directory(work);
  testkit::ScopedCwd cwd(work);
  EXPECT_EQ(platform::path_operand("-b/c"), (fs::current_path() / "-b/c").string());
  fs::remove(work);
  EXPECT_EQ(platform::path_operand("-b"), "./-b");
}

TEST_F(ProcessTest, EnvironmentChangesApplyInOrder) {
  sandbox.set_env("Q2_REMOVED", "present");
  sandbox.set_env("Q2_KEPT", "kept");
  Command command = shell("echo \"${Q2_A-unset}|${Q2_REMOVED-unset}|${Q2_C-unset}|${Q2_D-unset}|${Q2_KEPT-unset}\"");
  command.set_env("Q2_A", "1").unset_env("Q2_REMOVED").set_env("Q2_C", "x").set_env("Q2_C", "y");
  command.set_env("Q2_D", "gone").unset_env("Q2_D");
  EXPECT_EQ(stdout_of(command), "1|unset|y|unset|kept\n");
}

TEST_F(ProcessTest, BareNamesAreFoundOnTheChildsPath) {
  fs::create_directory(sandbox.root() / "bin");
  testkit::write_text(sandbox.root() / "bin" / "q2-hello", "#!/bin/sh\necho hello from child path\n");
  fs::permissions(sandbox.root() / "bin" / "q2-hello", fs::perms::owner_all);
  Command command("q2-hello");
  EXPECT_FALSE(platform::spawn(command).has_value());
  command.set_env("PATH", (sandbox.root() / "bin").string() + ":/usr/bin:/bin");
  EXPECT_EQ(stdout_of(command), "hello from child path\n");
}

TEST_F(ProcessTest, WorkingFolderAndClosedInput) {
  Command command = shell("pwd; readlink /proc/$$/fd/0; cat; echo end");
  command.cwd = sandbox.home();
  EXPECT_EQ(stdout_of(command), fs::canonical(sandbox.home()).string() + "\n/dev/null\nend\n");
}

TEST_F(ProcessTest, OutputKinds) {
  fs::path log = sandbox.root() / "out.log";
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  Command command = shell("echo to-file; echo err-to-file >&2; readlink /proc/$$/fd/1");
  command.out = Output::file(fd);
  command.err = Output::file(fd);
  EXPECT_EQ(platform::run_wait(command).value(), 0);
  ::close(fd);
  EXPECT_EQ(testkit::read_text(log), "to-file\nerr-to-file\n" + log.string() + "\n");

  Command discarded = shell("a=$(readlink /proc/$$/fd/1); b=$(readlink /proc/$$/fd/2); echo \"$a $b\" >&2");
  discarded.out = Output::discard();
  discarded.err = Output::pipe();
  auto captured = platform::run_capture(discarded, ample_bytes);
  ASSERT_TRUE(captured.has_value());
  EXPECT_TRUE(captured->err.starts_with("/dev/null pipe:")) << captured->err;
}

TEST_F(ProcessTest, CapturesBothStreamsWithoutStalling) {
  auto captured = platform::run_capture(
      [] {
        Command command = shell("head -c 300000 /dev/zero >&2; head -c 200000 /dev/zero; echo done >&2; exit 3");
        command.out = Output::pipe();
        command.err = Output::pipe();
        return command;
      }(),
      ample_bytes);
  ASSERT_TRUE(captured.has_value());
  EXPECT_EQ(captured->code, 3);
  EXPECT_EQ(captured->out.size(), 200000u);
  EXPECT_EQ(captured->err.size(), 300005u);
}

// A stream that brings more than the bound ends the run: the stream is cut at
// the bound and the child killed, not waited for; up to the bound nothing changes.
TEST_F(ProcessTest, AStreamPastTheBoundEndsTheRun) {
  auto run = [](const std::string& script) {
    Command command = shell(script);
    command.out = Output::pipe();
    command.err = Output::pipe();
    return platform::run_capture(command, 1000);
  };
  auto past = run("head -c 5000 /dev/zero >&2; exec sleep 30");
  ASSERT_TRUE(past.has_value());
  EXPECT_TRUE(past->too_long);
  EXPECT_EQ(past->err, std::string(1000, '\0'));
  EXPECT_EQ(past->code, -1) << "the child was not killed";

  auto within = run("head -c 1000 /dev/zero; head -c 1000 /dev/zero >&2");
  ASSERT_TRUE(within.has_value());
  EXPECT_FALSE(within->too_long);
  EXPECT_EQ(within->out.size(), 1000u);
  EXPECT_EQ(within->err.size(), 1000u);
  EXPECT_EQ(within->code, 0);
}
// The child ends but leaves a helper that holds both its streams, as a build
// server does: the run ends with the child, once the grace is over, with what
// the child wrote and its exit code; the child is reaped and the helper left
// alone. A helper that floods the streams is still held to the bound. How much
// a slow writer gets out in the grace depends on the machine, so of it only
// the child's own output is checked.
TEST_F(ProcessTest, TheRunEndsWithTheChildWhateverItsHelperDoes) {
  struct Case {
    const char* what;
    std::string helper;  // shell commands, run in the background
    bool too_long;
    bool lives_on;  // a helper that writes ends by itself once nobody reads
  };
  const fs::path marker = sandbox.root() / "helper";
  const Case cases[] = {
      {"silent", "exec sleep 300", false, true},
      {"writing a line now and then", "while :; do echo tick; sleep 0.05; done", false, false},
      // Once its pid is written, so that a flood passing the bound before the child ends finds it.
      {"flooding", fmt::format("while [ ! -s '{}' ]; do sleep 0.01; done; exec cat /dev/zero", marker.string()), true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(marker);
    Command command =
        shell(fmt::format("({}) & echo $! > '{}'; echo done; echo said >&2; exit 4", c.helper, marker.string()));
    command.out = Output::pipe();
    command.err = Output::pipe();
    // Run aside, so that a run that waits for the helper fails the test instead of hanging it.
    auto run = std::async(std::launch::async, [&] { return platform::run_capture(command, 1024 * 1024); });
    // Far beyond the grace, far short of the silent helper's end.
    const bool returned = run.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    pid_t helper = -1;
    std::istringstream(testkit::read_text(marker)) >> helper;
    ASSERT_GT(helper, 1);
    if (c.lives_on) EXPECT_FALSE(testkit::process_gone(helper)) << "the helper was stopped";
    ::kill(helper, SIGKILL);
    ASSERT_TRUE(returned) << "the run waited for the helper";

    auto captured = run.get();
    ASSERT_TRUE(captured.has_value());
    EXPECT_EQ(captured->too_long, c.too_long);
    if (c.too_long) {
      EXPECT_EQ(captured->out.size(), 1024u * 1024u);
    } else {
      // The helper's lines may come before it.
      EXPECT_NE(captured->out.find("done\n"), std::string::npos) << captured->out.substr(0, 100);
      EXPECT_EQ(captured->err, "said\n");
      EXPECT_EQ(captured->code, 4);
    }
    EXPECT_TRUE(zombie_children().empty());
  }
}

// While the child runs, its output is waited for however long it is silent.
TEST_F(ProcessTest, ARunningChildIsReadBeyondTheGrace) {
  Command command = shell("sleep 2.5; echo late");
  EXPECT_EQ(stdout_of(command), "late\n");
}

// A child still running at the deadline is killed with its process group, what
// it wrote kept, and reaped: one that is silent, one that closed its output and
// goes on, and one whose helper in its group holds the output.
TEST_F(ProcessTest, TheDeadlineEndsAChildAndItsGroup) {
  const fs::path marker = sandbox.root() / "helper";
  struct Case {
    const char* what;
    std::string script;
    bool helper;  // writes the helper's pid into `marker`
  };
  const Case cases[] = {
      {"silent", "echo begun; exec sleep 300", false},
      {"its output closed", "echo begun; exec >&- 2>&-; exec sleep 300", false},
      {"a helper holding its output", fmt::format("echo begun; sleep 300 & echo $! > '{}'; wait", marker.string()),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(marker);
    Command command = shell(c.script);
    command.out = Output::pipe();
    command.err = Output::pipe();
    command.new_process_group = true;
    // Seconds for what the child does before it hangs: a fork and a line.
    auto run = std::async(std::launch::async, [&] {
      return platform::run_capture(command, ample_bytes, {.deadline = std::chrono::seconds(3)});
    });
    // Far beyond the deadline, far short of the child's end.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the run waited for the child";
    auto captured = run.get();
    ASSERT_TRUE(captured.has_value());
    EXPECT_TRUE(captured->timed_out);
    EXPECT_FALSE(captured->too_long);
    EXPECT_EQ(captured->out, "begun\n");
    EXPECT_EQ(captured->code, -1);
    EXPECT_TRUE(zombie_children().empty());
    if (c.helper) {
      pid_t helper = -1;
      std::istringstream(testkit::read_text(marker)) >> helper;
      ASSERT_GT(helper, 1);
      EXPECT_TRUE(testkit::wait_until([&] { return testkit::process_gone(helper); })) << "the helper runs on";
      ::kill(helper, SIGKILL);
    }
  }
}

// A child that ends within the deadline is not touched by it.
TEST_F(ProcessTest, AChildEndingInTimeRunsAsWithoutADeadline) {
  Command command = shell("sleep 1; echo done; echo said >&2; exit 3");
  command.out = Output::pipe();
  command.err = Output::pipe();
  command.new_process_group = true;
  auto captured = platform::run_capture(command, ample_bytes, {.deadline = std::chrono::minutes(10)});
  ASSERT_TRUE(captured.has_value());
  EXPECT_FALSE(captured->timed_out);
  EXPECT_EQ(captured->out, "done\n");
  EXPECT_EQ(captured->err, "said\n");
  EXPECT_EQ(captured->code, 3);
}

// A stream that keeps its tail goes on past the bound: the run ends with the
// child, and the stream holds its last bytes, whatever their amount.
TEST_F(ProcessTest, AStreamKeepingItsTailGoesOnPastTheBound) {
  struct Case {
    const char* what;
    std::string script;
    std::size_t kept;
  };
  const Case cases[] = {
      {"within the bound", "echo first >&2; echo last line >&2; exit 2", 16},
      {"just past it", "head -c 1000 /dev/zero | tr '\\0' x >&2; echo last line >&2; exit 2", 1000},
      {"a flood of it", "head -c 5000000 /dev/zero >&2; echo last line >&2; exit 2", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Command command = shell(c.script);
    command.err = Output::pipe();
    auto captured = platform::run_capture(command, 1000, {.past_bound = platform::PastBound::keep_tail});
    ASSERT_TRUE(captured.has_value());
    EXPECT_FALSE(captured->too_long);
    EXPECT_EQ(captured->err.size(), c.kept);
    EXPECT_TRUE(captured->err.ends_with("last line\n"));
    EXPECT_EQ(captured->code, 2);
  }
}

/// A descriptor open without close-on-exec, as a library may leave its sockets.
platform::UniqueFd open_inheritable(const fs::path& file) {
  platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT, 0644));
  EXPECT_TRUE(fd);
  EXPECT_EQ(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
  return fd;
}

std::set<std::string> lines_set(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// A child gets its three standard streams and nothing else: not the pipes of
// another child, not a descriptor without close-on-exec, not even one that is
// given to it as a stream (it gets a copy as that stream).
TEST_F(ProcessTest, ChildrenHoldOnlyTheirStandardStreams) {
  // Opened first, so it likely takes the lowest number above the streams.
  platform::UniqueFd inheritable = open_inheritable(sandbox.root() / "inheritable");
  platform::UniqueFd as_stream = open_inheritable(sandbox.root() / "as-stream");
  Command other("sleep", {"30"});
  other.out = Output::pipe();
  other.err = Output::pipe();
  auto running = platform::spawn(other);
  ASSERT_TRUE(running.has_value());

  // ls reads the folder through the lowest free descriptor: 3 when nothing else is open.
  Command listing("ls", {"-1", "/proc/self/fd"});
  listing.err = Output::file(as_stream.get());
  EXPECT_EQ(lines_set(stdout_of(listing)), (std::set<std::string>{"0", "1", "2", "3"}));

  // Every way of starting a child goes through the same start.
  const std::string probe = fmt::format("test -e /proc/$$/fd/{} && exit 1; exit 0", inheritable.get());
  EXPECT_EQ(platform::run_wait(shell(probe)).value(), 0);
  EXPECT_EQ(platform::run_capture(shell(probe), ample_bytes).value().code, 0);

  ::kill(running->pid, SIGKILL);
  platform::wait_exit(running->pid);
  ::close(running->out);
  ::close(running->err);
}

TEST_F(ProcessTest, ChildrenStartWithDefaultSigpipeAndNoBlockedSignals) {
  struct sigaction ignore = {}, old_action = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old_action);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &block, &old_mask);

  std::string status = stdout_of(Command("cat", {"/proc/self/status"}));

  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGPIPE, &old_action, nullptr);

  auto mask_of = [&](const std::string& field) {
    auto at = status.find(field + ":");
    EXPECT_NE(at, std::string::npos) << field;
    return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + field.size() + 1), nullptr, 16);
  };
  EXPECT_EQ(mask_of("SigBlk"), 0u);
  EXPECT_EQ(mask_of("SigIgn") & (1ull << (SIGPIPE - 1)), 0u);
}

TEST_F(ProcessTest, NewProcessGroup) {
  Command leader("sleep", {"30"});
  leader.new_process_group = true;
  auto led = platform::spawn(leader);
  auto plain = platform::spawn(Command("sleep", {"30"}));
  ASSERT_TRUE(led && plain);
  EXPECT_EQ(::getpgid(led->pid), led->pid);
  EXPECT_EQ(::getpgid(plain->pid), ::getpgrp());
  for (pid_t pid : {led->pid, plain->pid}) {
    ::kill(pid, SIGKILL);
    platform::wait_exit(pid);
  }
}

TEST_F(ProcessTest, SignalGroupRefusesIdsThatReachEverything) {
  for (pid_t pgid : {0, 1, -1, -1234}) {
    auto sent = platform::signal_group(pgid, 0);
    ASSERT_FALSE(sent.has_value()) << pgid;
    EXPECT_EQ(sent.error().sys, EINVAL);
  }
  EXPECT_EQ(platform::signal_group(999999999, 0).error().sys, ESRCH);
}

TEST_F(ProcessTest, NoZombieIsLeftBehind) {
  EXPECT_EQ(platform::run_wait(Command("true")).value(), 0);
  EXPECT_TRUE(platform::run_capture(shell("echo hi"), ample_bytes).has_value());
  EXPECT_TRUE(zombie_children().empty());

  std::vector<pid_t> started;
  for (int i = 0; i < 5; ++i) started.push_back(platform::spawn(Command("true")).value().pid);
  std::ranges::sort(started);
  // Unreaped, they linger as zombies once they have ended, however long that takes...
  for (pid_t pid : started) ASSERT_TRUE(platform::wait_ended(pid)) << pid;
  EXPECT_EQ(zombie_children(), started);
  // ...until they are reaped.
  for (pid_t pid : started) EXPECT_EQ(platform::reap_unless_stopped(pid, {}), 0) << pid;
  EXPECT_TRUE(zombie_children().empty());
  for (pid_t pid : started) EXPECT_TRUE(testkit::wait_until([&] { return gone(pid); })) << pid;
}

// Without a stop it waits for the end; a stop ends the wait at once and leaves
// a running child unreaped, but a child that has ended is still reaped.
TEST_F(ProcessTest, ReapUnlessStoppedEndsOnlyWithTheChildOrTheStop) {
  auto slow = platform::spawn(Command("sleep", {"0.2"})).value();
  EXPECT_EQ(platform::reap_unless_stopped(slow.pid, {}), 0);
  EXPECT_TRUE(gone(slow.pid));

  std::stop_source stop;
  stop.request_stop();
  auto ended = platform::spawn(shell("exit 3")).value();
  ASSERT_TRUE(platform::wait_ended(ended.pid));
  EXPECT_EQ(zombie_children(), std::vector<pid_t>{ended.pid});
  auto status = platform::reap_unless_stopped(ended.pid, stop.get_token());
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(platform::exit_code(*status), 3);

  // Run aside, so that a wait the stop does not end fails the test instead of hanging it.
  auto running = platform::spawn(Command("sleep", {"600"})).value();
  auto reap_aside = [&](std::stop_token token) {
    return std::async(std::launch::async, [&, token] { return platform::reap_unless_stopped(running.pid, token); });
  };
  auto at_once = reap_aside(stop.get_token());
  std::stop_source later;
  auto waiting = reap_aside(later.get_token());
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  later.request_stop();
  const bool ended_by_stops = at_once.wait_for(std::chrono::seconds(30)) == std::future_status::ready &&
                              waiting.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  int raw = 0;
  EXPECT_EQ(::waitpid(running.pid, &raw, WNOHANG), 0) << "the running child was reaped";
  ::kill(running.pid, SIGKILL);
  ASSERT_TRUE(ended_by_stops) << "a stop did not end the wait";
  EXPECT_EQ(at_once.get(), std::nullopt);
  EXPECT_EQ(waiting.get(), std::nullopt);
  EXPECT_EQ(platform::wait_exit(running.pid), -1);
}

// The program that takes the process's place gets the three standard streams
// and none of its other descriptors, close-on-exec or not.
TEST_F(ProcessTest, ExecReplaceBecomesTheCommand) {
  fs::path log = sandbox.root() / "exec.log";
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  platform::UniqueFd inheritable = open_inheritable(sandbox.root() / "inheritable");
  Command command = shell(
      fmt::format("echo \"$Q2_EXEC\"; pwd; readlink /proc/$$/fd/0; test -e /proc/$$/fd/{} && echo inherited; exit 5",
                  inheritable.get()));
  command.set_env("Q2_EXEC", "replaced");
  command.cwd = sandbox.home();
  command.out = Output::file(fd);
  command.err = Output::file(fd);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    platform::exec_replace(command);
    ::_exit(99);
  }
  ::close(fd);
  EXPECT_EQ(platform::wait_exit(pid), 5);
  EXPECT_EQ(testkit::read_text(log), "replaced\n" + fs::canonical(sandbox.home()).string() + "\n/dev/null\n");
}

TEST_F(ProcessTest, ExecReplaceFailureReturnsAndChangesNothing) {
  auto before = fs::current_path();
  auto stdout_before = fs::read_symlink("/proc/self/fd/1");
  Command command("q2-no-such-program");
  command.cwd = sandbox.home();
  EXPECT_EQ(platform::exec_replace(command).text, "No such file or directory");
  EXPECT_EQ(fs::current_path(), before);

  // The exec itself fails (not executable): cwd and streams come back.
  testkit::write_text(sandbox.root() / "plain", "not a program");
  Command plain((sandbox.root() / "plain").string());
  plain.cwd = sandbox.home();
  plain.out = Output::discard();
  platform::UniqueFd inheritable = open_inheritable(sandbox.root() / "inheritable");
  EXPECT_EQ(platform::exec_replace(plain).sys, EACCES);
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_EQ(fs::read_symlink("/proc/self/fd/1"), stdout_before);
  EXPECT_EQ(::fcntl(inheritable.get(), F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
