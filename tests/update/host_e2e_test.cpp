// The whole road through the real test-host program run from a temporary app
// bundle: check_updates online, install_update from the loopback HTTPS server,
// the bundle swapped under the running host, and the restart asked for.

#include <signal.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include "host_process.h"
#include "platform/json.h"
#include "platform/process.h"
#include "tests/update/bundle_fixture.h"

namespace {

using namespace update_test;
using platform::Json;

class UpdateHostTest : public testkit::SandboxTest {
 protected:
  void TearDown() override {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);  // the one host process, by its own id
      platform::wait_exit(m_pid);
    }
  }

  void start(const fs::path& program, std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", "0"});
    auto started = test_host::start_host(program.string(), std::move(args));
    m_pid = started.pid;
    port = started.port;
    ASSERT_GT(port, 0);
  }

  Json invoke(const std::string& name, const Json& args, int want_status = 200) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(600, 0);
    auto res = client.Post(("/invoke/" + name).c_str(), args.dump(), "application/json");
    EXPECT_TRUE(res);
    if (!res) return nullptr;
    EXPECT_EQ(res->status, want_status) << res->body;
    if (res->status != 200) return res->body;
    return Json::parse(res->body, nullptr, false);
  }

  int port = 0;

 private:
  pid_t m_pid = -1;
};

TEST_F(UpdateHostTest, CheckInstallAndRestartFromABundle) {
  const auto work = sandbox.root() / "work";
  fs::create_directories(work);
  HttpsServer server(work);
  auto key = make_key(work, "project");

  const auto bundle = sandbox.root() / "Applications" / "Q.app";
  fs::create_directories((bundle / program_in_bundle).parent_path());
  fs::copy_file(TEST_HOST_PATH, bundle / program_in_bundle);
  const auto next = work / "next" / "Q.app";
  fs::create_directories((next / program_in_bundle).parent_path());
  fs::copy_file(TEST_HOST_PATH, next / program_in_bundle);
  testkit::write_text(next / "Contents" / "new-version", "999.0.0");
  const auto package = work / "package.tar.gz";
  tar_app(next, package);
  server.serve("/pkg.tar.gz", testkit::read_text(package));
  Json manifest = {{"version", "999.0.0"},
                   {"notes", "Everything is new."},
                   {"platforms",
                    {{"darwin-aarch64", {{"url", server.url("/pkg.tar.gz")},
                                         {"signature", sign(key, package, "timestamp:1 version:999.0.0")}}}}}};
  server.serve("/latest.json", manifest.dump());

  start(bundle / program_in_bundle, {"--update-endpoint", server.url("/updater/latest.json"), "--update-endpoint",
                                     server.url("/latest.json"), "--update-pubkey", key.pubkey(), "--update-ca",
                                     server.ca_file().string()});
  auto info = invoke("check_updates", {{"online", false}});
  EXPECT_EQ(info["installBlocker"], nullptr) << info.dump();  // inside a bundle: no "dev"

  auto installed = invoke("install_update", Json::object());
  EXPECT_EQ(installed, "999.0.0");
  EXPECT_EQ(testkit::read_text(bundle / "Contents" / "new-version"), "999.0.0");
  EXPECT_EQ(std::distance(fs::directory_iterator(bundle.parent_path()), fs::directory_iterator()), 1);

  info = invoke("check_updates", {{"online", false}});
  EXPECT_EQ(info["installedPending"], "999.0.0");
  EXPECT_EQ(invoke("install_update", Json::object(), 400),
            "version 999.0.0 is already installed: restart the app to finish");
  EXPECT_EQ(invoke("restart_app", Json::object()), nullptr);
}

}  // namespace
