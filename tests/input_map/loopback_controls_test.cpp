// The controls commands through the launcher's command table and the loopback host.

#include <gtest/gtest.h>
#include <httplib.h>

#include "input_map/input_file.h"
#include "platform/json.h"
#include "tests/host/in_process_host.h"
#include "testkit.h"

namespace {

using platform::Json;

class LoopbackControls : public testkit::SandboxTest {
 protected:
  void SetUp() override {
    auto port = launcher.host.start(0);
    ASSERT_TRUE(port);
    client = std::make_unique<httplib::Client>("127.0.0.1", *port);
  }

  test_host::InProcessHost launcher;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(LoopbackControls, SavedBindingsReadBack) {
  const Json bindings = {{"keyboard", {{"cross", {"space"}}}}, {"mouseButtons", Json::object()}, {"controller", Json::object()}};
  auto saved = client->Post("/invoke/save_input_map", Json({{"bindings", bindings}}).dump(), "application/json");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  const auto file = sandbox.data_root() / "input.toml";
  EXPECT_EQ(saved->body, Json(file.string()).dump());
  EXPECT_EQ(testkit::read_text(file), std::string(input_map::file_header) + "\n[keyboard]\ncross    = \"space\"\n");

  auto view = client->Post("/invoke/get_input_map", "{}", "application/json");
  ASSERT_TRUE(view);
  ASSERT_EQ(view->status, 200) << view->body;
  EXPECT_EQ(view->body, Json({{"path", file.string()}, {"exists", true}, {"bindings", bindings}}).dump());

  auto refused = client->Post("/invoke/save_input_map", R"({"bindings": {"keyboard": {"l 1": []}}})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->body, "\"l 1\": not a control name");
}

}  // namespace
