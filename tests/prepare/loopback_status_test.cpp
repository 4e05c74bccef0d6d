#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "app/command_table.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "fixtures.h"
#include "platform/json.h"
#include "platform/programs.h"
#include "shell/headless/headless_shell.h"
#include "testkit.h"
#include "tests/host/in_process_host.h"

namespace {

class LoopbackStatusTest : public testkit::SandboxTest {
 protected:
  void SetUp() override {
    sandbox.set_env("QUORVANE2_REPO", std::nullopt);
    platform::set_programs(sandbox.fake_programs());
    auto port = host.start(0);
    ASSERT_TRUE(port);
    client = std::make_unique<httplib::Client>("127.0.0.1", *port);
  }

  test_host::InProcessHost running;
  core::AppState& state = running.state;
  test_host::LoopbackHost& host = running.host;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(LoopbackStatusTest, GetStatusAnswersTheWholeRecord) {
  const auto install = testkit::make_install(sandbox.root() / "install");
  core::Settings settings = core::Settings::defaults();
  settings.install_dir = install.dir.string();
  ASSERT_TRUE(core::write_settings(settings));
  state.rebuild_pid.set(77);

  auto res = client->Post("/invoke/get_status", "{}", "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  auto record = platform::parse_strict(res->body);
  ASSERT_TRUE(record) << record.error();

  std::vector<std::string> keys;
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
  std::future<httplib::Result> answer;
  {
    auto game = state.game_pid.lock();
    answer = std::async(std::launch::async,
                        [this] { return client->Post("/invoke/get_status", "{}", "application/json"); });
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    *game = 5151;  // the start stores its process id, then lets go
  }
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto res = answer.get();
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  auto record = platform::parse_strict(res->body);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ((*record)["gameRunning"], true);
}

}  // namespace
