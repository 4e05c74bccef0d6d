#pragma once

// The launcher's whole command table in this process behind a loopback host
// (see in_process_host.h), a temporary HOME, and a client for the host. Link
// q2_loopback_host to use it.

#include <httplib.h>

#include <memory>

#include "tests/host/in_process_host.h"
#include "testkit.h"

namespace test_host {

class LoopbackAppTest : public testkit::SandboxTest {
 protected:
  void SetUp() override {
    auto port = launcher.host.start(0);
    ASSERT_TRUE(port);
    client = std::make_unique<httplib::Client>("127.0.0.1", *port);
  }

  InProcessHost launcher;
  std::unique_ptr<httplib::Client> client;
};

}  // namespace test_host
