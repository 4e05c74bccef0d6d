// The controls commands through the launcher's command table and the loopback host.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

#include "input_map/input_file.h"
#include "platform/json.h"
#include "loopback_app.h"

namespace {

using platform::Json;

// Adds nothing to the shared fixture; invoke returns the status and body pair through the loopback
// host.
class LoopbackControls : public testkit::LoopbackAppTest {};

TEST_F(LoopbackControls, SavedBindingsReadBack) {
  const Json bindings = {
      {"keyboard", {{"cross", {"space"}}}}, {"mouseButtons", Json::object()}, {"controller", Json::object()}};
  auto [status, body] = invoke("save_input_map", {{"bindings", bindings}});
  ASSERT_EQ(status, 200) << body;
  const auto file = sandbox.data_root() / "input.toml";
  // The save answers the file path encoded as a JSON string.
  EXPECT_EQ(body, Json(file.string()).dump());
  EXPECT_EQ(testkit::read_text(file), std::string(input_map::file_header) + "\n[keyboard]\ncross    = \"space\"\n");

  std::tie(status, body) = invoke("get_input_map");
  ASSERT_EQ(status, 200) << body;
  // The read answers exactly the bindings that were saved, empty sections included.
  EXPECT_EQ(body, Json({{"path", file.string()}, {"exists", true}, {"bindings", bindings}}).dump());

  // A blank in a control name is a validation error, answered with status 400 and the plain
  // message as the body.
  EXPECT_EQ(invoke("save_input_map", {{"bindings", {{"keyboard", {{"l 1", Json::array()}}}}}}),
            std::pair(400, std::string("\"l 1\": not a control name")));
}

}  // namespace
