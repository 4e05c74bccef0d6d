/*
 * Checks core::answer_blocking_failure. It passes on a work's value or the work's own error
 * unchanged. When the work throws, it answers the text of blocking_failure, which puts a fixed
 * prefix before the exception's message.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/blocking.h"

namespace {

using Answer = std::expected<int, std::string>;

TEST(BlockingPool, AnswersTheWorksResultOrTheRunTimesFailureText) {
  const Answer fine = core::answer_blocking_failure([]() -> Answer { return 7; });
  const Answer failed = core::answer_blocking_failure([]() -> Answer { throw std::runtime_error("disk gone"); });
  const Answer refused = core::answer_blocking_failure([]() -> Answer { return std::unexpected("no"); });
  EXPECT_EQ(fine, 7);
  EXPECT_EQ(failed, std::unexpected(core::blocking_failure("disk gone")));
  EXPECT_EQ(failed.error(), "the background work stopped unexpectedly: disk gone");
  EXPECT_EQ(refused, std::unexpected(std::string("no")));
}

}  // namespace
