/*
 * Tests platform::Channel. A timed receive with nothing sent returns nullopt only after the full
 * timeout. With two threads sending at once, the items interleave, but each sender's items arrive
 * in the order it sent them.
 */
#include "platform/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Channel, ReceiveTimesOutWhenNothingComes) {
  platform::Channel<int> channel;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(channel.receive_for(50ms), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(Channel, KeepsEachSendersOrder) {
  platform::Channel<std::string> channel;
  std::thread a([&] {
    for (int i = 0; i < 100; ++i) channel.send("a" + std::to_string(i));
  });
  std::thread b([&] {
    for (int i = 0; i < 100; ++i) channel.send("b" + std::to_string(i));
  });
  int next_a = 0, next_b = 0;
  for (int i = 0; i < 200; ++i) {
    auto item = channel.receive_for(10s);
    ASSERT_TRUE(item.has_value());
    // The prefix picks the sender's counter, so each sender's suffixes must run 0 to 99 in order.
    int& next = (*item)[0] == 'a' ? next_a : next_b;
    EXPECT_EQ(item->substr(1), std::to_string(next++));
  }
  a.join();
  b.join();
  // Once both senders have ended, the channel still carries items, and a plain receive returns the
  // one sent.
  channel.send("last");
  EXPECT_EQ(channel.receive(), "last");
}

}  // namespace
