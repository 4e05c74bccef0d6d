// Debug sessions end to end: HTTP calls to the loopback host, events from its
// event stream, the fake built install as the game.

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "app/command_table.h"
#include "game_fixture.h"
#include "invoke_client.h"
#include "platform/file_time.h"
#include "platform/json.h"
#include "platform/programs.h"
#include "tests/host/event_stream.h"
#include "tests/host/loopback_host.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;

// Fixture for debug sessions: each test gets its own loopback host on a port the host picks, an
// HTTP client for commands and an event stream subscribed to that host, all in the sandbox from
// GameTest.
class LoopbackDebug : public game_test::GameTest {
 protected:
  // The fake programs are set before the host starts. Port 0 lets the host choose a free port. A
  // failed ASSERT ends SetUp early, and the test body is then skipped.
  void SetUp() override {
    GameTest::SetUp();
    platform::set_programs(sandbox.fake_programs());
    auto port = host.start(0);
    ASSERT_TRUE(port);
    client.emplace(*port);
    stream = std::make_unique<test_host::EventStream>(*port);
    ASSERT_TRUE(stream->subscribed());
  }

  // The base teardown runs first, then the stream is dropped, and only then is the host stopped.
  void TearDown() override {
    GameTest::TearDown();
    stream.reset();
    host.stop();
  }

  // Counts only successful "play" calls: every one in started, and those with "diagnostic" set
  // true also in debug_started. A missing "diagnostic" counts as false.
  std::expected<Json, std::string> invoke(const std::string& name, const Json& args = Json::object()) {
    auto reply = client->reply(name, args);
    if (reply && name == "play") {
      ++started;
      if (args.value("diagnostic", false)) ++debug_started;
    }
    return reply;
  }

  /// Starts the game in debug mode; answers the report folder.
  fs::path start_debug() {
    auto answer = invoke("play", {{"diagnostic", true}});
    EXPECT_TRUE(answer) << answer.error();
    // On a refused start this gives an empty path, so the test's later checks on the folder fail
    // instead of reading a missing key.
    if (!answer) return {};
    return fs::path((*answer)["report"].get<std::string>());
  }

  std::string events(const fs::path& report) { return testkit::read_text(report / "events.tsv"); }

  /// The event kinds of the report's log, in order, ticks left out.
  std::vector<std::string> kinds(const fs::path& report) {
    // Each line is split on tabs. The kind is field 3 and the optional detail is field 4; comment
    // lines and lines with fewer than four fields are skipped. For example,
    // "a\tb\tc\tstart\tpid=42" gives "start pid=42".
    std::vector<std::string> found;
    std::istringstream lines(events(report));
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("#")) continue;
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
      if (fields.size() >= 4 && fields[3] != "tick")
        found.push_back(fields[3] + (fields.size() > 4 ? " " + fields[4] : ""));
    }
    return found;
  }

  // This is the macOS folder for system crash reports, under the sandbox's home.
  fs::path crash_folder() { return sandbox.home() / "Library/Logs/DiagnosticReports"; }

  test_host::LoopbackHost host{shell, app, app::command_table(), std::nullopt};
  std::optional<testkit::InvokeClient> client;
  std::unique_ptr<test_host::EventStream> stream;
};

// The whole road of a session the user stops: folder, environment, start,
// ticks, a capture, the system facts, the stop and the end.
TEST_F(LoopbackDebug, SessionRecordsItsRoadUntilTheStop) {
  core::Settings settings = core::Settings::defaults();
  settings.extra_env = "PS3_VERBOSE=0\nMY_SETTING=x";
  // The script writes env.tmp and renames it, so a visible env.txt is always complete. The echoed
  // frame line is what the capture later records as frame=41. exec keeps the same pid sleeping
  // until the stop.
  install_game("env > env.tmp && mv env.tmp env.txt\necho '[gpu] captured frame 41 ok'\nexec sleep 600\n", settings);
  // Before any session has run there is no report, so the answer is JSON null.
  EXPECT_EQ(invoke("report_info"), Json(nullptr));

  const fs::path report = start_debug();
  EXPECT_EQ(report.parent_path(), sandbox.data_root() / "reports");
  // The folder is named by the start time as eight digits, a dash and six digits.
  EXPECT_TRUE(std::regex_match(report.filename().string(), std::regex("[0-9]{8}-[0-9]{6}"))) << report;
  for (const char* sub : {"surf", "shaders", "shots"}) EXPECT_TRUE(fs::is_directory(report / sub)) << sub;
  EXPECT_EQ(invoke("log_paths")->at("game"), (report / "game.log").string());

  // The debug environment comes after the whole launch environment, the user's lines included.
  const auto env_file = sandbox.root() / "install/port/env.txt";
  ASSERT_TRUE(testkit::wait_until([&] { return fs::exists(env_file); }, std::chrono::seconds(30)));
  const std::string env = testkit::read_text(env_file);
  for (const std::string& line :
       std::vector<std::string>{"PS3_VERBOSE=1", "MY_SETTING=x", "LANTERNIX_METAL_FPS=1",
                                "LANTERNIX_METAL_DUMP_TRIGGER=" + (report / ".dump-now").string()}) {
    // Searching for the line with a newline on each side matches whole lines only. The user's
    // value of 0 must appear as 1, because the debug lines come after the user's.
    EXPECT_NE(env.find("\n" + line + "\n"), std::string::npos) << line;
  }

  // The first tick shows that the session's ticker is running.
  ASSERT_TRUE(testkit::wait_until([&] { return events(report).find("\ttick\t") != std::string::npos; },
                                  std::chrono::seconds(30)));
  ASSERT_TRUE(testkit::wait_until([&] { return fs::exists(report / "system.txt"); }, std::chrono::seconds(30)));
  const std::string facts = testkit::read_text(report / "system.txt");
  EXPECT_TRUE(facts.starts_with("report: ")) << facts;
  // The system facts list the launch environment with each variable indented by two spaces.
  EXPECT_NE(facts.find("\n  PS3_VERBOSE=1\n"), std::string::npos) << facts;

  auto live = invoke("report_info");
  ASSERT_TRUE(live) << live.error();
  EXPECT_EQ((*live)["id"], report.filename().string());
  EXPECT_EQ((*live)["live"], true);
  EXPECT_EQ((*live)["debug"], true);

  // The capture copies the report's frame.ppm into shots/shot1.ppm, while the capture event names
  // shot1.png.
  testkit::write_text(report / "frame.ppm", "P6 last frame");
  // Waiting for a non-empty game.log makes sure the frame line is logged before the capture reads
  // it.
  ASSERT_TRUE(
      testkit::wait_until([&] { return fs::exists(report / "game.log") && fs::file_size(report / "game.log") > 0; }));
  auto captured = invoke("report_capture");
  ASSERT_TRUE(captured) << captured.error();
  EXPECT_EQ((*captured)["captures"], 1);
  EXPECT_EQ((*captured)["pending"], true);
  EXPECT_EQ(testkit::read_text(report / "shots/shot1.ppm"), "P6 last frame");

  // A crash report of this time is not fetched after a stop.
  fs::create_directories(crash_folder());
  testkit::write_text(crash_folder() / "Quorvane2Recomp-2025-03-01-142611.ips", "{}");
  ASSERT_EQ(invoke("stop_game"), Json(nullptr));
  ASSERT_TRUE(stream->wait_for("report-changed"));
  // A stopped game reports -1 as its exit on the stream.
  EXPECT_EQ(stream->payloads("game-exit"), std::vector<Json>{Json(-1)});

  // The pid is cut from the first event, which has the form "start pid=N".
  const pid_t pid = std::stoi(kinds(report).front().substr(std::string("start pid=").size()));
  EXPECT_GT(pid, 0);
  EXPECT_EQ(kinds(report),
            (std::vector<std::string>{"start pid=" + std::to_string(pid), "capture n=1 frame=41 shot=shots/shot1.png",
                                      "stop", "exit signal=15"}));
  EXPECT_FALSE(fs::exists(report / "crash.ips"));

  // Once the game has ended, a capture is refused with the same text as for a game started outside
  // debug mode.
  EXPECT_EQ(invoke("report_capture"), std::unexpected(std::string("the game was not started in debug mode")));
  auto ended = invoke("report_info");
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ((*ended)["live"], false);
  EXPECT_EQ((*ended)["exit"], "signal=15");
  EXPECT_EQ((*ended)["stopped"], true);
  EXPECT_EQ((*ended)["crashReport"], false);
}

// A crash: the newest report of the system since the start is copied in.
TEST_F(LoopbackDebug, AbnormalEndFetchesTheCrashReport) {
  // The script waits for a "go" file so the test can place crash reports after the start. ulimit
  // -c 0 prevents a core file, and SIGSEGV makes the exit "signal=11".
  install_game("while [ ! -e go ]; do sleep 0.1; done\nulimit -c 0\nkill -SEGV $$\n");
  const fs::path report = start_debug();
  fs::create_directories(crash_folder());
  testkit::write_text(crash_folder() / "Quorvane2Recomp-2025-03-01-120000.ips", "old crash");
  // The session's start time is taken from events.tsv. The older report is dated 100 seconds
  // before it so that it falls before the start.
  const auto start = platform::file_facts(report / "events.tsv")->modified.secs;
  ASSERT_TRUE(platform::set_modified(crash_folder() / "Quorvane2Recomp-2025-03-01-120000.ips", {start - 100, 0}));
  testkit::write_text(crash_folder() / "Quorvane2Recomp-2025-03-01-142611.ips", "this crash");
  // A report whose name has another prefix is not taken, even though it has the same time.
  testkit::write_text(crash_folder() / "Other-2025-03-01-142611.ips", "not ours");
  testkit::write_text(sandbox.root() / "install/port/go", "");

  ASSERT_TRUE(stream->wait_for("report-changed"));
  EXPECT_EQ(testkit::read_text(report / "crash.ips"), "this crash");
  const auto found = kinds(report);
  // The three events are the start, the exit and the crash-report.
  ASSERT_EQ(found.size(), 3u) << events(report);
  EXPECT_EQ(found[1], "exit signal=11");
  EXPECT_EQ(found[2], "crash-report file=Quorvane2Recomp-2025-03-01-142611.ips");
  EXPECT_EQ(invoke("report_info")->at("crashReport"), true);
}

// An exit code other than 0 with no crash report: the look-up gives up after its tries.
TEST_F(LoopbackDebug, FailedGameWithoutCrashReportStillReports) {
  // Two tries 100 ms apart make the crash-report look-up give up quickly. The 2000 ms tick keeps
  // ticks out of the few events checked here.
  game::debug::set_timing({.tick = std::chrono::milliseconds(2000),
                           .crash_report_tries = 2,
                           .crash_report_retry = std::chrono::milliseconds(100)});
  install_game("exit 1");
  const fs::path report = start_debug();
  ASSERT_TRUE(stream->wait_for("report-changed"));
  EXPECT_EQ(kinds(report).back(), "exit code=1");
  EXPECT_FALSE(fs::exists(report / "crash.ips"));

  // A second session in the same second gets a folder of its own.
  install_game("exit 0");
  const fs::path second = start_debug();
  EXPECT_NE(second, report);
  // The count of 2 waits for the second report-changed event, not the first one again.
  ASSERT_TRUE(stream->wait_for("report-changed", 2));
  EXPECT_EQ(kinds(second).back(), "exit code=0");
  EXPECT_EQ(invoke("report_info")->at("id"), second.filename().string());
}

// The ticker records "taken" once the game removed the capture trigger, before that round's tick.
TEST_F(LoopbackDebug, TickerNoticesATakenCapture) {
  // A 100 ms tick gives many rounds within the wait.
  game::debug::set_timing({.tick = std::chrono::milliseconds(100),
                           .crash_report_tries = 20,
                           .crash_report_retry = std::chrono::milliseconds(1000)});
  install_game("exec sleep 600\n");
  const fs::path report = start_debug();
  ASSERT_TRUE(invoke("report_capture"));
  auto ticked_since_capture = [&] {
    const std::string log = events(report);
    // If no capture event is logged yet, the inner find gives npos and the outer search finds
    // nothing.
    return log.find("\ttick\t", log.find("\tcapture\t")) != std::string::npos;
  };
  ASSERT_TRUE(testkit::wait_until(ticked_since_capture, std::chrono::seconds(30)));
  // Removing the trigger file acts as the game taking the capture.
  fs::remove(report / ".dump-now");
  ASSERT_TRUE(testkit::wait_until([&] { return events(report).find("\ttaken\t") != std::string::npos; },
                                  std::chrono::seconds(30)));
  const std::string log = events(report);
  // The taken event has an empty detail field and comes after the capture.
  EXPECT_NE(log.find("\ttaken\t\n", log.find("\tcapture\t")), std::string::npos);
  const auto taken = log.find("\ttaken\t\n");
  const auto next = log.find('\n', taken) + 1;
  // The line right after "taken" must be a tick, since the removal is noticed before that round's
  // tick is written.
  EXPECT_TRUE(log.substr(next, log.find('\n', next) - next).ends_with("\ttick\t")) << log;
  // The stop ends the sleeping game so the session closes before teardown.
  ASSERT_EQ(invoke("stop_game"), Json(nullptr));
  ASSERT_TRUE(stream->wait_for("report-changed"));
}

}  // namespace
