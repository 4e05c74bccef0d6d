#include "prepare/setup_output.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "platform/lines.h"
#include "platform/process.h"
#include "testkit.h"

namespace {

using Got = prepare::ChildLines::Got;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

// Long enough for a failing test to show, short of hanging the run.
constexpr auto guard = 30s;

platform::Child start_shell(const std::string& script) {
  platform::Command command("sh", {"-c", script});
  command.out = platform::Output::pipe();
  command.err = platform::Output::pipe();
  auto child = platform::spawn(command);
  EXPECT_TRUE(child.has_value());
  return child.value_or(platform::Child{});
}

// Standard output's and standard error's lines apart: only their order within
// each stream is fixed.
struct Taken {
  Lines out;
  Lines err;
  bool ended = false;
};

Taken take_all(prepare::ChildLines& lines, std::chrono::milliseconds timeout) {
  Taken taken;
  std::string line;
  Got got;
  while ((got = lines.next(line, timeout)) == Got::line) {
    (line.starts_with("LOG ") ? taken.err : taken.out).push_back(line);
  }
  taken.ended = got == Got::ended;
  return taken;
}

TEST(ChildLines, DeliversEveryLineInOrderThenTheEnd) {
  core::Runtime runtime;
  platform::Child child = start_shell(
      "printf 'one\\r\\ntwo\\n'; printf 'warn\\n' >&2; head -c 70000 /dev/zero | tr '\\0' x; "
      "printf '\\nlast'; printf 'also\\n' >&2");
  auto lines = prepare::child_lines(child, runtime);
  ASSERT_TRUE(lines.has_value()) << lines.error();
  const Taken taken = take_all(*lines, guard);
  const std::string cut(platform::LineReader::max_line_bytes, 'x');
  EXPECT_EQ(taken.out, (Lines{"one", "two", cut, "last"}));
  EXPECT_EQ(taken.err, (Lines{"LOG warn", "LOG also"}));
  EXPECT_TRUE(taken.ended);
  EXPECT_EQ(platform::wait_exit(child.pid), 0);
}

// The child writes only after the wait began, so detached readers would still
// be reading when it returned, with nothing in the channel yet.
TEST(ChildLines, TheRunTimeWaitsForTheReaders) {
  core::Runtime runtime;
  platform::Child child = start_shell("sleep 0.3; echo late; echo err >&2");
  auto lines = prepare::child_lines(child, runtime);
  ASSERT_TRUE(lines.has_value()) << lines.error();
  runtime.wait_for_threads();
  const Taken taken = take_all(*lines, 0ms);
  EXPECT_EQ(taken.out, Lines{"late"});
  EXPECT_EQ(taken.err, Lines{"LOG err"});
  EXPECT_TRUE(taken.ended);
  EXPECT_EQ(platform::wait_exit(child.pid), 0);
}

// A child that keeps its output open and silent must not hold up the run
// time's end; the lines it wrote before are still delivered, then the end.
TEST(ChildLines, TheRunTimesEndDoesNotWaitForAChildThatKeepsItsOutputOpen) {
  auto runtime = std::make_unique<core::Runtime>();
  platform::Child child = start_shell("echo first; exec sleep 600");
  auto lines = prepare::child_lines(child, *runtime);
  ASSERT_TRUE(lines.has_value()) << lines.error();
  std::string line;
  EXPECT_EQ(lines->next(line, guard), Got::line);
  EXPECT_EQ(line, "first");
  auto ended = std::async(std::launch::async, [&] { runtime.reset(); });
  const bool prompt = ended.wait_for(guard) == std::future_status::ready;
  ::kill(child.pid, SIGKILL);
  ended.wait();
  EXPECT_TRUE(prompt) << "the run time's end waited for the child's output";
  EXPECT_TRUE(take_all(*lines, guard).ended);
  platform::wait_exit(child.pid);
}

// The child ends but leaves a helper holding both its streams, as a build
// server does: its lines still come, then the end, while the helper runs on.
TEST(ChildLines, TheReadersEndWithTheChildThoughAHelperHoldsItsOutput) {
  core::Runtime runtime;
  platform::Child child = start_shell("sleep 300 & echo $!; echo err >&2; echo last");
  auto lines = prepare::child_lines(child, runtime);
  ASSERT_TRUE(lines.has_value()) << lines.error();
  const Taken taken = take_all(*lines, guard);
  ASSERT_FALSE(taken.out.empty());
  const pid_t helper = std::stoi(taken.out.front());
  ASSERT_GT(helper, 1);
  EXPECT_FALSE(testkit::process_gone(helper)) << "the helper was stopped";
  ::kill(helper, SIGKILL);
  EXPECT_TRUE(taken.ended) << "the readers waited for the helper";
  EXPECT_EQ(taken.out, (Lines{taken.out.front(), "last"}));
  EXPECT_EQ(taken.err, Lines{"LOG err"});
  EXPECT_EQ(platform::wait_exit(child.pid), 0);
}

}  // namespace
