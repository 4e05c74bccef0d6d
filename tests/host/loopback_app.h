#pragma once

// A running app (see running_app.h) served by a loopback host in this process
// with the launcher's whole command table, and a client for it. Link
// q2_loopback_host to use it.

#include <httplib.h>

#include <memory>

#include "app/command_table.h"
#include "running_app.h"
#include "tests/host/loopback_host.h"

namespace test_host {

class LoopbackAppTest : public testkit::RunningAppTest {
 protected:
  void SetUp() override {
    RunningAppTest::SetUp();
    auto port = host.start(0);
    ASSERT_TRUE(port);
    client = std::make_unique<httplib::Client>("127.0.0.1", *port);
  }
  void TearDown() override {
    host.stop();
    RunningAppTest::TearDown();
  }

  LoopbackHost host{shell, app, app::command_table(), std::nullopt};
  std::unique_ptr<httplib::Client> client;
};

}  // namespace test_host
