// The whole road through the real test-host program run from a temporary app
// bundle: check_updates, install_update from the loopback HTTPS server, the
// bundle swapped under the running host, and the restart into the new bundle.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "invoke_client.h"
#include "platform/json.h"
#include "platform/lines.h"
#include "platform/process.h"
#include "tests/update/bundle_fixture.h"

namespace {

using namespace update_test;
using platform::Json;

class UpdateHostTest : public testkit::SandboxTest {
 protected:
  // The host a restart starts is orphaned when the first one ends: it comes to
  // this process, which can then wait for it.
  void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

  void TearDown() override {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);  // the first host process, by its own id
      platform::wait_exit(m_pid);
    }
    if (m_restarted > 0) {
      ::kill(m_restarted, SIGTERM);  // the host it started, by its own id
      platform::wait_exit(m_restarted);
    }
    if (m_out >= 0) ::close(m_out);
  }

  // Starts the host with its output kept, and reads "listening on ...".
  void start(const fs::path& program, std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", "0"});
    platform::Command command(program.string(), std::move(args));
    command.out = platform::Output::pipe();
    command.err = platform::Output::inherit();
    auto child = platform::spawn(command);
    ASSERT_TRUE(child) << child.error().text;
    m_pid = child->pid;
    m_out = child->out;
    m_lines.emplace(m_out);
    port = listening_port(m_lines->next().value_or(""));
    ASSERT_GT(port, 0);
  }

  // After a restart: the first host ends, and the one it started prints its port.
  void follow_restart() {
    bool listening = false;
    std::optional<std::string> line;
    while ((line = m_lines->next())) {
      std::smatch match;
      if (std::regex_match(*line, match, std::regex("restarted as pid (\\d+)"))) {
        m_restarted = std::stoi(match[1]);
      } else if (int p = listening_port(*line)) {
        port = p;
        listening = true;
      } else {
        ADD_FAILURE() << "the host said: " << *line;
      }
      if (m_restarted > 0 && listening) break;
    }
    EXPECT_EQ(platform::wait_exit(m_pid), 0);
    m_pid = -1;
    ASSERT_GT(m_restarted, 0);
    ASSERT_TRUE(listening);
  }

  static int listening_port(const std::string& line) {
    const std::string prefix = "listening on http://127.0.0.1:";
    return line.starts_with(prefix) ? std::stoi(line.substr(prefix.size())) : 0;
  }

  Json invoke(const std::string& name, const Json& args, int want_status = 200) {
    auto res = testkit::InvokeClient(port, std::chrono::seconds(600)).post(name, args);
    EXPECT_TRUE(res);
    if (!res) return nullptr;
    EXPECT_EQ(res->status, want_status) << res->body;
    if (res->status != 200) return res->body;
    return Json::parse(res->body, nullptr, false);
  }

  int port = 0;

 private:
  pid_t m_pid = -1;
  pid_t m_restarted = -1;
  int m_out = -1;
  std::optional<platform::LineReader> m_lines;
};

TEST_F(UpdateHostTest, CheckInstallAndRestartFromABundle) {
  const auto work = sandbox.root() / "work";
  fs::create_directories(work);
  HttpsServer server(work);
  auto key = make_key(work, "project");

  const auto bundle = sandbox.root() / "Applications" / "Q.app";
  fs::create_directories((bundle / program_in_bundle).parent_path());
  fs::copy_file(TEST_HOST_PATH, bundle / program_in_bundle);
  testkit::write_text(bundle / "Contents" / "version", "1.0.0");
  const auto next = work / "next" / "Q.app";
  fs::create_directories((next / program_in_bundle).parent_path());
  fs::copy_file(TEST_HOST_PATH, next / program_in_bundle);
  testkit::write_text(next / "Contents" / "version", "999.0.0");
  const auto package = work / "package.tar.gz";
  tar_app(next, package);
  server.serve("/pkg.tar.gz", testkit::read_text(package));
  Json manifest = {
      {"version", "999.0.0"},
      {"notes", "Everything is new."},
      {"platforms",
       {{"darwin-aarch64",
         {{"url", server.url("/pkg.tar.gz")}, {"signature", sign(key, package, "timestamp:1 version:999.0.0")}}}}}};
  server.serve("/latest.json", manifest.dump());

  start(bundle / program_in_bundle,
        {"--update-endpoint", server.url("/updater/latest.json"), "--update-endpoint", server.url("/latest.json"),
         "--update-pubkey", key.pubkey(), "--update-ca", server.ca_file().string(), "--version-file",
         (bundle / "Contents" / "version").string()});
  auto info = invoke("check_updates", {{"online", false}});
  EXPECT_EQ(info["appVersion"], "1.0.0");
  EXPECT_EQ(info["installBlocker"], nullptr) << info.dump();  // inside a bundle: no "dev"

  auto installed = invoke("install_update", Json::object());
  EXPECT_EQ(installed, "999.0.0");
  EXPECT_EQ(testkit::read_text(bundle / "Contents" / "version"), "999.0.0");
  EXPECT_EQ(std::distance(fs::directory_iterator(bundle.parent_path()), fs::directory_iterator()), 1);

  info = invoke("check_updates", {{"online", false}});
  EXPECT_EQ(info["installedPending"], "999.0.0");
  EXPECT_EQ(invoke("install_update", Json::object(), 400),
            "version 999.0.0 is already installed: restart the app to finish");
  EXPECT_EQ(invoke("restart_app", Json::object()), nullptr);

  follow_restart();
  info = invoke("check_updates", {{"online", false}});
  EXPECT_EQ(info["appVersion"], "999.0.0") << info.dump();
  EXPECT_EQ(info["installedPending"], nullptr);
}

}  // namespace
