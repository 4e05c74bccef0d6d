// The Steam commands through the loopback host, run as the packaged app: the
// host program is copied into an ".app" layout, fakes stand in for pgrep and
// osascript.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "core/settings.h"
#include "fixtures.h"
#include "host_process.h"
#include "invoke_client.h"
#include "platform/process.h"
#include "testkit.h"
#include "vdf_bytes.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;

// Each test lays out an .app under the sandbox root with the host program copied into
// Contents/MacOS, starts that host once, and drives it through invoke; TearDown stops whichever
// host start recorded.
class SteamHostTest : public testkit::SandboxTest {
 protected:
  // Both scripts must be in place before start, because start hands the fakes folder to the host;
  // the icon text written last is what steam_add is expected to copy into the generated bundle as
  // AppIcon.icns.
  void SetUp() override {
    // Steam runs while the file "steam-running" exists in the home folder.
    sandbox.add_fake("pgrep", "[ \"$2\" = steam_osx ] && [ -e \"$HOME/steam-running\" ]");
    // Exit 0 makes steam_quit answer 200; AddStatusRemoveAndQuit later replaces this script with
    // exit 1 to get the 400 case.
    sandbox.add_fake("osascript", "exit 0");
    fs::create_directories(launcher() / "Contents/Resources");
    fs::create_directories(program().parent_path());
    fs::copy_file(TEST_HOST_PATH, program());
    // The copy must be executable for start to launch it from inside the bundle layout.
    fs::permissions(program(), fs::perms(0755));
    testkit::write_text(launcher() / "Contents/Resources/icon.icns", "launcher icns");
  }

  void TearDown() override {
    // m_pid stays -1 in a test that never calls start, so no signal is sent then.
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);  // the one host process, by its own id
      platform::wait_exit(m_pid);
    }
  }

  fs::path launcher() const { return sandbox.root() / "Applications/quORVANE 2 Recomp.app"; }
  fs::path program() const { return launcher() / "Contents/MacOS/quorvane2-recomp"; }
  // Folder that steam_add creates and steam_remove deletes; tests check that it exists and that it
  // holds the copied icon.
  fs::path bundle() const { return sandbox.data_root() / "steam/Play quORVANE 2.app"; }
  // One config folder per Steam account id; the number of such folders is what status reports as
  // users.
  fs::path config(const std::string& id) const {
    return sandbox.home() / "Library/Application Support/Steam/userdata" / id / "config";
  }

  void start(const fs::path& host) {
    const auto started =
        test_host::start_host(host.string(), {"--port", "0", "--fake-programs", sandbox.fakes().string()});
    // The pid is stored before the port check so that TearDown still stops a host that reported no
    // port; port 0 asks the host to choose one.
    m_pid = started.pid;
    m_port = started.port;
    ASSERT_GT(m_port, 0);
  }

  /// The answer's status and body.
  std::pair<int, std::string> invoke(const std::string& name) {
    // A fresh client per call, so the threads in CallsAtOnceLeaveWholeFiles do not share one
    // connection; 120 seconds bounds each call.
    return testkit::InvokeClient(m_port, std::chrono::seconds(120)).call(name);
  }

  // Writes default settings listing one prepared game copy as launcher.json, so the host starts
  // with a remembered copy; only the first test calls it.
  void remember_copy() {
    core::Settings settings = core::Settings::defaults();
    settings.game_paths = {testkit::make_copy(sandbox.root() / "copy").string()};
    fs::create_directories(sandbox.data_root());
    testkit::write_text(sandbox.data_root() / "launcher.json", core::to_json(settings).dump());
  }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
};

using Reply = std::pair<int, std::string>;

// With two accounts, add writes both, so added goes from 0 to 2 and remove answers 2; while
// steam-running exists, add and remove answer 400 and leave the written file and the bundle
// untouched.
TEST_F(SteamHostTest, AddStatusRemoveAndQuit) {
  remember_copy();
  fs::create_directories(config("1"));
  fs::create_directories(config("2"));
  start(program());

  EXPECT_EQ(invoke("steam_status"),
            Reply(200, R"({"available":true,"installed":true,"running":false,"users":2,"added":0})"));
  EXPECT_EQ(invoke("steam_add"), Reply(200, R"({"users":2,"art":true})"));
  EXPECT_TRUE(fs::exists(bundle() / "Contents/MacOS/play"));
  EXPECT_EQ(testkit::read_text(bundle() / "Contents/Resources/AppIcon.icns"), "launcher icns");
  EXPECT_EQ(invoke("steam_status"),
            Reply(200, R"({"available":true,"installed":true,"running":false,"users":2,"added":2})"));

  // While Steam runs nothing changes.
  const std::string written = testkit::read_text(config("1") / "shortcuts.vdf");
  testkit::write_text(sandbox.home() / "steam-running", "");
  EXPECT_EQ(invoke("steam_add"), Reply(400, "steam-running"));
  EXPECT_EQ(invoke("steam_remove"), Reply(400, "steam-running"));
  EXPECT_EQ(testkit::read_text(config("1") / "shortcuts.vdf"), written);
  EXPECT_TRUE(fs::exists(bundle()));
  EXPECT_EQ(invoke("steam_status").second, R"({"available":true,"installed":true,"running":true,"users":2,"added":2})");
  EXPECT_EQ(invoke("steam_quit"), Reply(200, "null"));
  // The replaced script is what the next steam_quit runs, so a failing osascript turns into the
  // 400 text.
  sandbox.add_fake("osascript", "exit 1");
  EXPECT_EQ(invoke("steam_quit"), Reply(400, "Steam did not answer"));
  fs::remove(sandbox.home() / "steam-running");

  EXPECT_EQ(invoke("steam_remove"), Reply(200, "2"));
  EXPECT_FALSE(fs::exists(bundle()));
  EXPECT_EQ(invoke("steam_status").second,
            R"({"available":true,"installed":true,"running":false,"users":2,"added":0})");
}

// Accounts are handled in order: account 1 gets its shortcuts.vdf, then account 2's unparsable
// file fails the whole call with the parser's message while keeping its bytes, so status counts
// added as 1.
TEST_F(SteamHostTest, ABrokenFileKeepsItsBytesAfterTheEarlierAccounts) {
  fs::create_directories(config("1"));
  fs::create_directories(config("2"));
  testkit::write_text(config("2") / "shortcuts.vdf", "\x01key");
  start(program());

  EXPECT_EQ(invoke("steam_add"), Reply(400, "binary VDF: unterminated string at byte 1"));
  EXPECT_EQ(testkit::read_text(config("2") / "shortcuts.vdf"), "\x01key");
  EXPECT_TRUE(fs::exists(config("1") / "shortcuts.vdf"));
  EXPECT_EQ(invoke("steam_status").second,
            R"({"available":true,"installed":true,"running":false,"users":2,"added":1})");
}

// Four adds and four removes race on a file that holds one unrelated shortcut; every call must
// succeed, and after a last remove the file equals the original bytes and no temporary sibling is
// left.
TEST_F(SteamHostTest, CallsAtOnceLeaveWholeFiles) {
  fs::create_directories(config("1"));
  const std::string other =
      vdf_bytes::list("shortcuts", vdf_bytes::list("0", vdf_bytes::text("AppName", "Other"))) + "\x08";
  testkit::write_text(config("1") / "shortcuts.vdf", other);
  start(program());

  std::vector<std::thread> callers;
  std::vector<Reply> replies(8);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    // i is captured by value so each thread fills its own slot; replies is sized before any thread
    // starts, so no slot moves while threads write.
    callers.emplace_back([&, i] { replies[i] = invoke(i % 2 == 0 ? "steam_add" : "steam_remove"); });
  }
  for (auto& caller : callers) caller.join();
  for (const auto& reply : replies) EXPECT_EQ(reply.first, 200) << reply.second;

  EXPECT_EQ(invoke("steam_remove").first, 200);
  EXPECT_EQ(testkit::read_text(config("1") / "shortcuts.vdf"), other);
  EXPECT_FALSE(fs::exists(config("1") / "shortcuts.vdf.quorvane2-tmp"));
}

// Started from its build path, the host is outside any .app: add is refused, status reports
// available false, and no steam folder appears under the data root.
TEST_F(SteamHostTest, OutsideABundleAddIsRefused) {
  fs::create_directories(config("1"));
  start(TEST_HOST_PATH);
  EXPECT_EQ(invoke("steam_add"), Reply(400, "Add to Steam needs the packaged app on macOS"));
  EXPECT_EQ(invoke("steam_status").second,
            R"({"available":false,"installed":true,"running":false,"users":1,"added":0})");
  EXPECT_FALSE(fs::exists(sandbox.data_root() / "steam"));
}

}  // namespace
