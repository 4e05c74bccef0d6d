#pragma once

// The launcher's whole command table in this process behind a loopback host, so
// a test can set the shared state directly, with a temporary HOME and a client
// for the host. Link q2_loopback_host to use it.

#include <optional>

#include "app/command_table.h"
#include "invoke_client.h"
#include "running_app.h"
#include "tests/host/loopback_host.h"

namespace testkit {

/// A running app whose command table the loopback host serves; call
/// `host.start(0)` for the port.
struct InProcessHost : RunningApp {
  test_host::LoopbackHost host{shell, app, app::command_table(), std::nullopt};

  ~InProcessHost() { host.stop(); }
};

/// SetUp starts the host; a fixture may prepare the sandbox before it calls it.
class LoopbackAppTest : public SandboxTest {
 protected:
  void SetUp() override {
    auto port = launcher.host.start(0);
    ASSERT_TRUE(port);
    client.emplace(*port, read_timeout);
  }

  /// The answer's status and body (see InvokeClient::call).
  std::pair<int, std::string> invoke(const std::string& name, const platform::Json& args = platform::Json::object()) {
    return client->call(name, args);
  }

  InProcessHost launcher;
  std::optional<InvokeClient> client;
  std::chrono::seconds read_timeout{CPPHTTPLIB_READ_TIMEOUT_SECOND};
};

}  // namespace testkit
