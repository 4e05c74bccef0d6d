/*
 * Tests update::install_update and update::restart_app on a running app whose shell builds a
 * FakeService from a shared Script. Each test arranges app state, environment variables, the
 * blocker and the Script, then calls install() with a clock and a blocker that read the fixture's
 * `now` and `blocker`. Script::builds counts how often the factory ran, which shows whether a
 * refusal came before or after the service was made. progress() drains the main loop and collects
 * the payloads of update_progress events. ProgressThrottle is also tested alone with a hand-moved
 * clock.
 */
#include <gtest/gtest.h>

#include "core/shell.h"
#include "shell/updater/service.h"
#include "running_app.h"
#include "tests/update/bundle_fixture.h"
#include "update/install.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

// A scripted update service.
struct Script {
  // When set, the factory fails with this text instead of building a service.
  std::optional<std::string> setup_error;
  // By default the check finds version 0.3.0.
  std::expected<std::optional<core::PendingUpdate>, std::string> found = core::PendingUpdate{"0.3.0", "https://x", "s"};
  // Each pair is replayed as one on_chunk call: a length, then the total if one was announced.
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> chunks;
  std::expected<void, std::string> outcome;
  // Runs before any chunk, while the install is under way; tests use it to see the state at that
  // moment.
  std::function<void()> during_download;
  int builds = 0;
};

class FakeService final : public core::UpdateService {
 public:
  explicit FakeService(Script& script) : m_script(script) {}
  std::expected<std::optional<core::PendingUpdate>, std::string> check() override { return m_script.found; }
  std::expected<void, std::string> download_and_install(const core::PendingUpdate&, const core::ChunkCallback& on_chunk,
                                                        const std::function<void()>& on_downloaded) override {
    // The hook runs first, then every chunk, then on_downloaded, and only then is the scripted
    // outcome returned, so even a failing outcome follows a finished download.
    if (m_script.during_download) m_script.during_download();
    for (auto [length, total] : m_script.chunks) on_chunk(length, total);
    on_downloaded();
    return m_script.outcome;
  }

 private:
  Script& m_script;
};

class InstallUpdateTest : public testkit::RunningAppTest {
 protected:
  void SetUp() override {
    RunningAppTest::SetUp();
    shell.set_update_factory([this]() -> std::expected<std::unique_ptr<core::UpdateService>, std::string> {
      // The count goes up before the setup_error check, so a failed setup still counts as one
      // build.
      ++script.builds;
      if (script.setup_error) return std::unexpected(*script.setup_error);
      return std::make_unique<FakeService>(script);
    });
  }

  std::expected<std::string, std::string> install() {
    // The two lambdas read `now` and `blocker` at each call, so a test can change them between
    // installs.
    return update::install_update(app, {[this] { return now; }, [this] { return blocker; }});
  }

  std::vector<platform::Json> progress() {
    drain_main_loop();
    std::vector<platform::Json> payloads;
    for (const auto& event : shell.events()) {
      if (event.name == core::events::update_progress) payloads.push_back(event.payload);
    }
    return payloads;
  }

  Script script;
  Time now{};
  std::optional<std::string> blocker;
};

// Each case sets up two reasons to refuse, and the expected error is the one checked first.
// Together the cases give the order of the checks: the off switch, then the blocker, then an
// already installed version, then an install in progress, then this app's game, then another
// program's game, then a rebuild, and last the service's setup, check and install.
TEST_F(InstallUpdateTest, RefusalsInOrderLeaveUpdatingFalse) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"turned off, before everything",
       [&] {
         sandbox.set_env("QUORVANE2_NO_UPDATE_CHECK", "1");
         blocker = "dev";
         state.installed_update.set("0.3.0");
       },
       "updates are turned off (QUORVANE2_NO_UPDATE_CHECK)"},
      {"blocker before installed",
       [&] {
         blocker = "dev";
         state.installed_update.set("0.3.0");
       },
       "blocked:dev"},
      {"installed before updating",
       [&] {
         state.installed_update.set("0.3.0");
         state.updating.set(true);
       },
       "version 0.3.0 is already installed: restart the app to finish"},
      {"updating before the game",
       [&] {
         state.updating.set(true);
         state.game_pid.set(42);
       },
       "the update is already being installed"},
      {"our game before a rebuild",
       [&] {
         state.game_pid.set(42);
         state.rebuild_pid.set(43);
       },
       "blocked:game"},
      {"another program's game", [&] { sandbox.set_env("FAKE_PGREP_RUNNING", "Quorvane2Recomp"); }, "blocked:game"},
      {"rebuild", [&] { state.rebuild_pid.set(43); }, "blocked:rebuild"},
      {"service setup", [&] { script.setup_error = "no key"; }, "no key"},
      {"service check", [&] { script.found = std::unexpected(std::string("offline")); }, "offline"},
      {"nothing newer", [&] { script.found = std::nullopt; }, "there is no newer version"},
      {"install failed", [&] { script.outcome = std::unexpected(std::string("bad signature")); }, "bad signature"},
  };
  for (const auto& c : cases) {
    // Every input is reset, so each case sees only what its arrange step sets.
    sandbox.set_env("QUORVANE2_NO_UPDATE_CHECK", std::nullopt);
    sandbox.set_env("FAKE_PGREP_RUNNING", std::nullopt);
    blocker.reset();
    state.installed_update.set(std::nullopt);
    state.updating.set(false);
    state.game_pid.set(std::nullopt);
    state.rebuild_pid.set(std::nullopt);
    script = Script{};
    c.arrange();
    // A refusal must neither take nor release the updating flag; in "installed before updating" it
    // starts true and must stay true.
    const bool was_updating = state.updating.get();
    auto installed = install();
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error(), c.error) << c.name;
    EXPECT_EQ(state.updating.get(), was_updating) << c.name;
    // Only the four service-level refusals come after the factory has run.
    const bool before_service = c.name != "service check" && c.name != "nothing newer" && c.name != "install failed" &&
                                c.name != "service setup";
    EXPECT_EQ(script.builds, before_service ? 0 : 1) << c.name;
  }
}

TEST_F(InstallUpdateTest, SuccessStoresTheVersionAndRefusesASecondInstall) {
  bool updating_during_download = false;
  // This records that updating is held while the download runs; the checks below show it is
  // released afterwards and that the version is stored.
  script.during_download = [&] { updating_during_download = state.updating.get(); };
  auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, "0.3.0");
  EXPECT_TRUE(updating_during_download);
  EXPECT_FALSE(state.updating.get());
  EXPECT_EQ(state.installed_update.get(), "0.3.0");
  auto again = install();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "version 0.3.0 is already installed: restart the app to finish");
}

// The fake pgrep touches "pgrep-asked", then waits until the other thread has stored 0.3.1 and
// written "version-stored", then exits 1 so no game is found. The install still refuses with
// 0.3.1, so it must read installed_update again after this point, not rely on its first look. No
// service is built, and updating ends false.
TEST_F(InstallUpdateTest, InstallEndingBeforeUpdatingIsTakenIsStillRefused) {
  // The first look at installed_update passes; another install stores its
  // version while this one looks for the game process (updating held).
  const auto asked = sandbox.home() / "pgrep-asked";
  const auto stored = sandbox.home() / "version-stored";
  sandbox.add_fake("pgrep",
                   "touch \"$HOME/pgrep-asked\"; while [ ! -f \"$HOME/version-stored\" ]; do sleep 0.05; done; exit 1");
  std::thread other([&] {
    ASSERT_TRUE(testkit::wait_until([&] { return fs::exists(asked); }, 60s));
    state.installed_update.set("0.3.1");
    testkit::write_text(stored, "");
  });
  auto installed = install();
  other.join();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "version 0.3.1 is already installed: restart the app to finish");
  EXPECT_FALSE(state.updating.get());
  EXPECT_EQ(script.builds, 0);
}

TEST_F(InstallUpdateTest, ProgressIsThrottledOnTheClock) {
  // Chunks of 10 bytes of 50, the clock moving 40 ms per chunk.
  script.chunks = {{10, 50}, {10, 50}, {10, 50}, {10, 50}, {10, 50}};
  std::vector<Time> times;
  auto start = Time{} + 1s;
  int call = 0;
  // `call` goes up each time the clock is read, so the times depend on how many reads the install
  // makes.
  auto clock = [&] { return start + std::chrono::milliseconds(40 * call++); };
  auto installed = update::install_update(app, {clock, [] { return std::optional<std::string>(); }});
  ASSERT_TRUE(installed) << installed.error();
  auto events = progress();
  // Sent: the first (0 ms), the one at 120 ms, the last (reaches the size); then the install phase.
  std::vector<std::string> dumped;
  for (const auto& e : events) dumped.push_back(e.dump());
  // The chunks at 40 and 80 ms are under 100 ms after the one at 0 ms and are held. The one at 120
  // ms carries the running total of 40. The one at 160 ms is only 40 ms later, but it is sent
  // because it reaches the total of 50.
  EXPECT_EQ(dumped, (std::vector<std::string>{R"({"downloaded":10,"total":50,"phase":"download"})",
                                              R"({"downloaded":40,"total":50,"phase":"download"})",
                                              R"({"downloaded":50,"total":50,"phase":"download"})",
                                              R"({"downloaded":0,"total":null,"phase":"install"})"}));
}

TEST(ProgressThrottle, UnknownSizeKeepsTheLastChunkUnderTheRule) {
  Time now{};
  // chunk() returns the progress to send, or nothing. The held chunks still count toward
  // `downloaded`.
  update::ProgressThrottle throttle([&] { return now; });
  EXPECT_TRUE(throttle.chunk(5, std::nullopt));
  now += 99ms;
  EXPECT_FALSE(throttle.chunk(5, std::nullopt));
  now += 1ms;
  // Exactly 100 ms after the last send passes the rule, while 99 ms did not; 5 + 5 + 5 gives 15.
  auto sent = throttle.chunk(5, std::nullopt);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->downloaded, 15u);
  EXPECT_EQ(sent->total, std::nullopt);
  now += 10ms;
  EXPECT_FALSE(throttle.chunk(5, std::nullopt));  // the last one, but no size to reach
}

TEST_F(InstallUpdateTest, RestartRefusesWhileTheGameOrARebuildRuns) {
  state.game_pid.set(1);
  state.rebuild_pid.set(2);
  // The game is checked before a rebuild: with both set, the game is named.
  EXPECT_EQ(update::restart_app(app).error(), "blocked:game");
  state.game_pid.set(std::nullopt);
  EXPECT_EQ(update::restart_app(app).error(), "blocked:rebuild");
  state.rebuild_pid.set(std::nullopt);
  sandbox.set_env("FAKE_PGREP_RUNNING", "Quorvane2Recomp");  // another program's game does not block
  state.updating.set(true);                                  // nor does an install
  // Neither another program's game nor an install in progress stops a restart, and success leaves
  // the restart requested on the shell.
  EXPECT_TRUE(update::restart_app(app));
  EXPECT_TRUE(shell.restart_requested());
}

}  // namespace
