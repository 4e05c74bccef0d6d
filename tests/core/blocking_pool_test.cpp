#include <gtest/gtest.h>

#include <stdexcept>

#include "core/blocking.h"

namespace {

using Answer = std::expected<int, std::string>;

TEST(BlockingPool, AnswersTheWorksResultOrTheRunTimesFailureText) {
  core::Runtime runtime(1, 1);
  Answer fine;
  Answer failed;
  Answer refused;
  runtime.spawn([&] {
    fine = core::on_blocking_pool(runtime, []() -> Answer { return 7; });
    failed = core::on_blocking_pool(runtime, []() -> Answer { throw std::runtime_error("disk gone"); });
    refused = core::on_blocking_pool(runtime, []() -> Answer { return std::unexpected("no"); });
  });
  runtime.join();
  EXPECT_EQ(fine, 7);
  EXPECT_EQ(failed, std::unexpected(core::blocking_failure("disk gone")));
  EXPECT_EQ(failed.error(), "the background work stopped unexpectedly: disk gone");
  EXPECT_EQ(refused, std::unexpected(std::string("no")));
}

}  // namespace
