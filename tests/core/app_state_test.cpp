/*
 * Tests for core::AppState. Every field starts empty. A command running on the main thread that
 * holds a field's lock makes a background task wait for that lock. In debug builds a lock-order
 * checker lets some nested orders through, and for others it aborts with a message naming the lock
 * being taken and the lock already held. Each field is read with get, written with set, or held
 * through the guard that lock returns for as long as that guard lives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/app_state.h"
#include "harness.h"

namespace {

using core::Args;
using core::Result;
using core::Runs;
using platform::Json;

// A fresh state holds no process ids, no session, no log and no pending flags.
TEST(AppState, StartsEmpty) {
  core::AppState state;
  EXPECT_FALSE(state.rebuild_pid.get());
  EXPECT_FALSE(state.game_pid.get());
  EXPECT_FALSE(state.setup_pid.get());
  EXPECT_FALSE(state.session.get());
  EXPECT_FALSE(state.game_log.get());
  EXPECT_EQ(state.icon_key.get(), "");
  EXPECT_FALSE(state.play_request.get());
  EXPECT_FALSE(state.exit_with_game.get());
  EXPECT_FALSE(state.updating.get());
  EXPECT_FALSE(state.installed_update.get());
}

// A game start holds game_pid until the new process id is stored; a status task
// asking meanwhile must wait and then see the game running.
TEST(AppState, TaskWaitsForGamePidHeldByAMainCommand) {
  Harness h;
  std::promise<void> start_holds_lock;
  std::promise<void> status_asks;
  // Set by the task once it is past the lock, so play can tell whether the lock failed to hold the
  // task back.
  std::atomic<bool> status_got_lock{false};
  std::atomic<bool> status_ran_early{false};
  std::vector<core::Command> table{
      {"play", Runs::main,
       [&](const Args&, core::App& app) -> Result {
         // The guard holds game_pid until play returns, so the stored id is in place before the
         // task can take the lock.
         auto game_pid = app.state.game_pid.lock();
         start_holds_lock.set_value();
         // Waits until the task is about to lock, so the task is truly blocked behind this guard
         // rather than not yet started.
         status_asks.get_future().wait();
         // Give the task time to (wrongly) get past the lock.
         std::this_thread::sleep_for(std::chrono::milliseconds(150));
         // If the flag is already true here, the task got past the lock while play still held it.
         status_ran_early = status_got_lock.load();
         *game_pid = 4242;
         return Json(nullptr);
       }},
      {"get_status", Runs::task,
       [&](const Args&, core::App& app) -> Result {
         // The task waits until play holds the lock before it asks, so the order does not depend
         // on thread scheduling.
         start_holds_lock.get_future().wait();
         status_asks.set_value();
         auto game_pid = app.state.game_pid.lock();
         status_got_lock = true;
         // This is true only if the task saw the 4242 written by play.
         return Json(game_pid->has_value());
       }},
  };
  // Status is sent before play, so it can answer after play only because the lock held it back;
  // the answers' seq numbers record that order.
  auto status = h.shell.invoke(table, h.app, "get_status", Json::object());
  auto play = h.shell.invoke(table, h.app, "play", Json::object());
  auto play_answer = Harness::wait(std::move(play));
  auto status_answer = Harness::wait(std::move(status));
  ASSERT_TRUE(play_answer && status_answer);
  EXPECT_FALSE(status_ran_early);
  EXPECT_EQ(status_answer->result, Json(true));
  EXPECT_LT(play_answer->seq, status_answer->seq);
}

// The nested orders allowed here are updating then game_pid then rebuild_pid, updating then
// rebuild_pid, and game_pid then session; the death tests below abort on their reverses.
TEST(LockOrder, AllowedPairsPass) {
  core::AppState state;
  {
    auto updating = state.updating.lock();
    auto game_pid = state.game_pid.lock();
    auto rebuild_pid = state.rebuild_pid.lock();
  }
  {
    auto updating = state.updating.lock();
    auto rebuild_pid = state.rebuild_pid.lock();
  }
  {
    auto game_pid = state.game_pid.lock();
    auto session = state.session.lock();
  }
  // One after the other is always fine.
  state.session.set(core::Session{"/r", true});
  // The session is stored before game_pid is taken, so nothing is nested; game_pid still holds its
  // empty starting value.
  auto game_pid = state.game_pid.lock();
  EXPECT_FALSE(game_pid->has_value());
}

class LockOrderDeath : public testing::Test {
 protected:
  void SetUp() override {
    // Death tests fork a child while other threads may exist; the threadsafe style re-runs the
    // test binary in the child.
    if (!core::lock_order::enabled()) GTEST_SKIP() << "lock-order checks are compiled in debug builds only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// Each block takes two locks in an order the checker forbids; the expected text names the lock
// taken, then the lock held.
TEST_F(LockOrderDeath, ForbiddenPairAborts) {
  core::AppState state;
  EXPECT_DEATH(
      {
        auto rebuild_pid = state.rebuild_pid.lock();
        auto game_pid = state.game_pid.lock();
      },
      "lock order violated: took AppState::game_pid while holding AppState::rebuild_pid");
  EXPECT_DEATH(
      {
        auto game_pid = state.game_pid.lock();
        auto updating = state.updating.lock();
      },
      "took AppState::updating while holding AppState::game_pid");
  EXPECT_DEATH(
      {
        auto session = state.session.lock();
        auto game_pid = state.game_pid.lock();
      },
      "took AppState::game_pid while holding AppState::session");
  EXPECT_DEATH(
      {
        auto setup_pid = state.setup_pid.lock();
        auto play_request = state.play_request.lock();
      },
      "took AppState::play_request while holding AppState::setup_pid");
}

// Locking a field twice on one thread also counts as a violation, so the guards cannot be taken
// again while held.
TEST_F(LockOrderDeath, RetakingAHeldLockAborts) {
  core::AppState state;
  EXPECT_DEATH(
      {
        auto first = state.game_log.lock();
        auto second = state.game_log.lock();
      },
      "took AppState::game_log while holding AppState::game_log");
}

// The checker looks only at locks still held: rebuild_pid is released at the closing brace, so the
// allowed order game_pid then session passes.
TEST_F(LockOrderDeath, ReleasedLocksAreForgotten) {
  core::AppState state;
  { auto rebuild_pid = state.rebuild_pid.lock(); }
  // Not held any more, so this order is fine.
  auto game_pid = state.game_pid.lock();
  auto session = state.session.lock();
  SUCCEED();
}

}  // namespace
