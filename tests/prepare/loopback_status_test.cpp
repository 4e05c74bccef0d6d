/*
 * Tests the get_status request the loopback client sends to the launcher. One test checks that the
 * reply holds the full key set in order; the other checks that the request waits while a game
 * start holds the game_pid lock. Each test clears QUORVANE2_REPO and installs the sandbox's fake
 * programs before the base fixture's SetUp runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "core/settings.h"
#include "fixtures.h"
#include "platform/json.h"
#include "platform/programs.h"
#include "loopback_app.h"
#include "testkit.h"

namespace {

using platform::Json;

class LoopbackStatusTest : public testkit::LoopbackAppTest {
 protected:
  void SetUp() override {
    sandbox.set_env("QUORVANE2_REPO", std::nullopt);
    platform::set_programs(sandbox.fake_programs());
    LoopbackAppTest::SetUp();
  }

  // A reference to the launcher's shared state, so tests can set pids and locks that the reply
  // reads.
  core::AppState& state = launcher.state;
};

TEST_F(LoopbackStatusTest, GetStatusAnswersTheWholeRecord) {
  const auto install = testkit::make_install(sandbox.root() / "install");
  core::Settings settings = core::Settings::defaults();
  settings.install_dir = install.dir.string();
  ASSERT_TRUE(core::write_settings(settings));
  // A set rebuild_pid is what the reply turns into rebuildRunning true.
  state.rebuild_pid.set(77);

  auto record = client->reply("get_status");
  ASSERT_TRUE(record) << record.error();

  std::vector<std::string> keys;
  // The keys are collected in reply order, so the comparison below checks order as well as names.
  for (const auto& [key, value] : record->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"installDir", "install", "installError", "icon", "background", "lastSave",
                                            "gameRunning", "rebuildRunning", "rebuildScript", "dataRoot",
                                            "defaultInstallDir", "hostSupported", "os", "appBundle", "finderIcon"}));
  EXPECT_EQ((*record)["install"]["executable"], install.executable.string());
  EXPECT_EQ((*record)["installError"], nullptr);
  EXPECT_EQ((*record)["rebuildRunning"], true);
  EXPECT_EQ((*record)["gameRunning"], false);
  EXPECT_EQ((*record)["dataRoot"], sandbox.data_root().string());
}

TEST_F(LoopbackStatusTest, GetStatusWaitsForAGameStartThatHoldsTheLock) {
  std::future<std::expected<Json, std::string>> answer;
  {
    // While this guard holds game_pid's lock, get_status must not finish. The 300 ms timeout below
    // shows the reply is blocked.
    auto game = state.game_pid.lock();
    answer = std::async(std::launch::async, [this] { return client->reply("get_status"); });
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    *game = 5151;  // the start stores its process id, then lets go
  }
  // The guard's scope has ended and the lock is free. The reply then reads the 5151 stored under
  // it, giving gameRunning true.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto record = answer.get();
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ((*record)["gameRunning"], true);
}

}  // namespace
