#include "core/reaper.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>

#include "core/runtime.h"
#include "platform/process.h"

namespace {

// Whether this process has no child left, not even a zombie.
bool no_child_left() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// Still running when the reaper starts, so only a thread the run time waits
// for has reaped it by the time the wait returns.
TEST(Reaper, TheRunTimeWaitsForTheThreadThatReapsTheChild) {
  core::Runtime runtime;
  auto child = platform::spawn(platform::Command("sleep", {"0.3"}));
  ASSERT_TRUE(child.has_value());
  core::reap_in_background(runtime, child->pid);
  runtime.wait_for_threads();
  EXPECT_TRUE(no_child_left());
}

// A child that outlives the launcher (a browser `open` waits for) must not hold
// up its end: the reaper gives up, and the child stays unreaped for the system.
TEST(Reaper, TheRunTimesEndDoesNotWaitForTheChild) {
  auto runtime = std::make_unique<core::Runtime>();
  auto child = platform::spawn(platform::Command("sleep", {"600"}));
  ASSERT_TRUE(child.has_value());
  core::reap_in_background(*runtime, child->pid);
  auto ended = std::async(std::launch::async, [&] { runtime.reset(); });
  const bool prompt = ended.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  ::kill(child->pid, SIGKILL);
  ended.wait();
  EXPECT_TRUE(prompt) << "the run time's end waited for the child";
  EXPECT_TRUE(platform::reap(child->pid).has_value()) << "the child was reaped after the run time's end";
}

}  // namespace
