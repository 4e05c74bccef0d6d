#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

#include "core/runtime.h"

namespace {

TEST(Runtime, RunsAtLeastFourTasksAtOnce) {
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
    runtime.run_blocking([&] { elsewhere = std::this_thread::get_id() != task_thread; });
    try {
      runtime.run_blocking([] { throw std::runtime_error("disk gone"); });
    } catch (const std::runtime_error& e) {
      rethrown = std::string(e.what()) == "disk gone";
    }
  });
  runtime.join();
  EXPECT_TRUE(elsewhere);
  EXPECT_TRUE(rethrown);
}

TEST(Runtime, AnEscapedExceptionIsLoggedAndTheRuntimeGoesOn) {
  core::Runtime runtime;
  testing::internal::CaptureStderr();
  runtime.spawn([] { throw std::logic_error("unexpected"); });
  runtime.join();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[launcher] "), std::string::npos);
  EXPECT_NE(err.find("unexpected"), std::string::npos);
  std::atomic<bool> ran{false};
  runtime.spawn([&] { ran = true; });
  runtime.join();
  EXPECT_TRUE(ran);
}

}  // namespace
