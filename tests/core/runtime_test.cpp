/*
 * Tests core::Runtime from the outside. Spawned tasks run side by side and join waits for them.
 * run_blocking moves work onto a separate pool, hands its exceptions back to the caller, and runs
 * nested calls in place. Threads from start_thread are awaited by wait_for_threads. An exception
 * that escapes a task is written to standard error with a "[launcher] " prefix, and later spawns
 * still run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>

#include "core/runtime.h"

namespace {

TEST(Runtime, RunsAtLeastFourTasksAtOnce) {
  // Even with both constructor arguments at 1, the latch of 4 opens only once all four tasks wait
  // on it together, so a runtime that ran fewer at once would hang here rather than fail.
  core::Runtime runtime(1, 1);
  std::latch all_running(4);
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) {
    runtime.spawn([&] {
      all_running.arrive_and_wait();
      ++done;
    });
  }
  runtime.join();
  EXPECT_EQ(done, 4);
}

TEST(Runtime, BlockingWorkRunsOnTheOtherPoolAndPassesFailuresBack) {
  core::Runtime runtime;
  std::atomic<bool> elsewhere{false};
  std::atomic<bool> rethrown{false};
  runtime.spawn([&] {
    auto task_thread = std::this_thread::get_id();
    // True only if the blocking job ran on a thread other than the spawned task's thread.
    runtime.run_blocking([&] { elsewhere = std::this_thread::get_id() != task_thread; });
    try {
      // The exception thrown inside the job must come back out of run_blocking in the task, with
      // its type and message kept.
      runtime.run_blocking([] { throw std::runtime_error("disk gone"); });
    } catch (const std::runtime_error& e) {
      rethrown = std::string(e.what()) == "disk gone";
    }
  });
  runtime.join();
  EXPECT_TRUE(elsewhere);
  EXPECT_TRUE(rethrown);
}

// Work handed to the blocking pool from one of its threads runs there at once:
// queued, it could wait for the very thread that waits for it.
TEST(Runtime, BlockingWorkFromTheBlockingPoolRunsInPlace) {
  core::Runtime runtime(1, 2);
  std::atomic<bool> task_on_pool{true};
  std::atomic<bool> job_on_pool{false};
  std::atomic<bool> in_place{false};
  runtime.spawn([&] {
    // Expected to stay false: a spawned task does not run on the blocking pool.
    task_on_pool = runtime.on_blocking_pool();
    runtime.run_blocking([&] {
      job_on_pool = runtime.on_blocking_pool();
      auto job_thread = std::this_thread::get_id();
      runtime.run_blocking([&] { in_place = std::this_thread::get_id() == job_thread; });
    });
  });
  runtime.join();
  EXPECT_FALSE(task_on_pool);
  EXPECT_TRUE(job_on_pool);
  EXPECT_TRUE(in_place);
}

// Threads of `start_thread` are the run time's: waiting for them waits for every one.
TEST(Runtime, WaitsForTheThreadsItStarted) {
  core::Runtime runtime;
  std::atomic<int> finished{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(runtime.start_thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ++finished;
    }));
  }
  runtime.wait_for_threads();
  EXPECT_EQ(finished, 3);
}

TEST(Runtime, AnEscapedExceptionIsLoggedAndTheRuntimeGoesOn) {
  core::Runtime runtime;
  // CaptureStderr is a gtest internal; the logged line must contain both the "[launcher] " prefix
  // and the exception's what() text.
  testing::internal::CaptureStderr();
  runtime.spawn([] { throw std::logic_error("unexpected"); });
  runtime.join();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[launcher] "), std::string::npos);
  EXPECT_NE(err.find("unexpected"), std::string::npos);
  std::atomic<bool> ran{false};
  // A second spawn after the failing one checks that the runtime still accepts and runs work once
  // a task has thrown.
  runtime.spawn([&] { ran = true; });
  runtime.join();
  EXPECT_TRUE(ran);
}

}  // namespace
