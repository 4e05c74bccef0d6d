// The page's setup commands (prerequisites, tool installs, the rebuild) driven
// through the loopback host, with fake Homebrew and xcode-select and the
// stand-in port checkout.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/runtime.h"
#include "fixtures.h"
#include "platform/json.h"
#include "loopback_app.h"
#include "scoped_deadlines.h"
#include "testkit.h"
#include "tests/host/event_stream.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;
using test_host::StreamedEvent;

// The "PID CHILD" a held fake wrote, once it is there.
std::pair<pid_t, pid_t> held_pids(const fs::path& marker) {
  // Drives the launcher's setup commands (check_prereqs, install_brew, install_clt, start_rebuild
  // and the cancels) through the loopback host, with fake programs and environment variables that
  // make the fakes fail, hang, flood or leave helpers behind. Each test invokes commands over HTTP
  // and reads the "setup-*" and "rebuild-*" events from a subscribed event stream, and can read or
  // preset the launcher's shared state (setup_pid, rebuild_pid, updating) to check a refusal
  // without running anything. The helpers here wait for the pid files the fakes write, turn event
  // payloads into text and check that the run time's threads end while a leftover helper still
  // runs. Any helper a test finds is killed with SIGKILL before the test ends. held_pids waits up
  // to 30 s for the marker and answers {-1, -1} when it never appears.
  if (!testkit::wait_until([&] { return fs::exists(marker); }, std::chrono::seconds(30))) return {-1, -1};
  // The fake may still be writing when the file first exists; a short or empty read leaves -1 in
  // the values it did not reach, which the callers' "> 0" checks reject.
  std::ifstream in(marker);
  pid_t pid = -1, child = -1;
  in >> pid >> child;
  return {pid, child};
}

// Whether a "rebuild-line" event carried exactly this line.
std::function<bool(const std::vector<StreamedEvent>&)> has_line(std::string line) {
  // The line is moved into the closure so the predicate owns it and can outlive the caller's
  // argument while the stream polls it.
  return [line = std::move(line)](const std::vector<StreamedEvent>& all) {
    return std::ranges::any_of(all,
                               [&](const StreamedEvent& e) { return e.name == "rebuild-line" && e.payload == line; });
  };
}

// Turns event payloads into comparable text: string payloads as their value, any other payload
// (such as an exit code) as its JSON dump.
std::vector<std::string> texts(const std::vector<Json>& payloads) {
  std::vector<std::string> lines;
  for (const auto& payload : payloads)
    lines.push_back(payload.is_string() ? payload.get<std::string>() : payload.dump());
  return lines;
}

// The helper pid a fake wrote into `marker`, once it is there.
pid_t helper_pid(const fs::path& marker) {
  // The same wait as held_pids, but for a marker holding one pid; -1 when the marker never appears
  // within 30 s.
  if (!testkit::wait_until([&] { return fs::exists(marker); }, std::chrono::seconds(30))) return -1;
  pid_t pid = -1;
  std::ifstream(marker) >> pid;
  return pid;
}

// Whether every thread of the run time (a child's readers and waiter) ends
// while the helper a child left running still holds the child's output. The
// helper is left alone until then, and killed either way.
bool threads_end_while_the_helper_runs(core::Runtime& runtime, pid_t helper) {
  // wait_for_threads blocks, so it runs on its own thread; the test then bounds that wait with
  // wait_for and does not hang if the readers wait for the helper.
  auto waited = std::async(std::launch::async, [&runtime] { runtime.wait_for_threads(); });
  // Far beyond the readers' grace, far short of the helper's 300 s.
  const bool ended = waited.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // The helper must still be alive after the threads ended, or the check proves nothing about the
  // readers not waiting for it.
  EXPECT_FALSE(testkit::process_gone(helper)) << "the helper was stopped";
  // The "> 1" guard keeps kill away from -1 (every process this user may signal), 0 (this process
  // group) and 1 (init) when no helper pid was read.
  if (helper > 1) ::kill(helper, SIGKILL);
  // Once the helper is killed its output closes, so the async wait can finish; waiting here keeps
  // the lambda's reference to runtime from outliving this call.
  waited.wait();
  return ended;
}

class SetupCommandsTest : public testkit::LoopbackAppTest {
 protected:
  void SetUp() override {
    testkit::use_standin_port(sandbox);
    read_timeout = std::chrono::seconds(120);
    LoopbackAppTest::SetUp();
    events = std::make_unique<test_host::EventStream>(client->port());
    ASSERT_TRUE(events->subscribed());
  }

  // Builds the argument object start_rebuild reads: one "req" field with games, out, dryRun and
  // force, defaulting to a real (not dry, not forced) run.
  static Json rebuild_request(std::vector<std::string> games, const std::string& out, bool dry_run = false,
                              bool force = false) {
    return Json{{"req", {{"games", games}, {"out", out}, {"dryRun", dry_run}, {"force", force}}}};
  }

  // A copy of the game for the stand-in to "build" from.
  fs::path copy() { return testkit::make_copy(sandbox.root() / "my copy"); }

  // The report of check_prereqs while the check leaves a helper holding its
  // output; none when no answer came within a limit far beyond the grace after
  // the check's end, far short of the helper's. The helper is killed either
  // way, once checked to run still when it `lives_on`.
  std::optional<Json> prereqs_with_check_helper(bool lives_on) {
    // The fake check writes the helper's pid here; FAKE_PORT_CHECK_HELPER tells it to start one
    // that holds its output.
    const fs::path marker = sandbox.root() / "check-helper";
    sandbox.set_env("FAKE_PORT_CHECK_HELPER", marker.string());
    // Run on a thread so a check_prereqs that waits for the helper cannot hang the test; the 60 s
    // bound below decides that case.
    auto call = std::async(std::launch::async, [this] { return invoke("check_prereqs"); });
    const bool answered = call.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const pid_t helper = helper_pid(marker);
    EXPECT_GT(helper, 1) << "the check left no helper";
    if (lives_on) EXPECT_FALSE(testkit::process_gone(helper)) << "the helper was stopped";
    // Killing the helper either way also releases a call that was waiting for it, so call.get()
    // below returns in both outcomes.
    if (helper > 1) ::kill(helper, SIGKILL);
    auto [status, body] = call.get();
    // An answer that only came after the helper was killed still counts as a failure, since the
    // command waited for the helper.
    if (!answered) {
      ADD_FAILURE() << "check_prereqs waited for the helper";
      return std::nullopt;
    }
    EXPECT_EQ(status, 200) << body;
    auto report = platform::parse_strict(body);
    EXPECT_TRUE(report) << body;
    return report ? std::optional<Json>(std::move(*report)) : std::nullopt;
  }

  // Bound to the launcher the base fixture owns, so tests can read and preset the shared state the
  // commands consult.
  core::AppState& state = launcher.state;
  std::unique_ptr<test_host::EventStream> events;
};

// Flattens the report's checks into (level, name) pairs in report order, leaving each message out
// of the comparison.
std::vector<std::pair<std::string, std::string>> levels_and_names(const Json& checks) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& check : checks) found.emplace_back(check["level"], check["name"]);
  return found;
}

TEST_F(SetupCommandsTest, CheckPrereqsOnAMacWithoutTheTools) {
  // Re-applied with clt=false so the fake xcode-select reports no Command Line Tools.
  testkit::use_standin_port(sandbox, /*clt=*/false);
  const fs::path brew_prefix = sandbox.root() / "homebrew";
  // Only ninja gets a Homebrew prefix folder, so it is the one brew tool reported ok.
  fs::create_directories(brew_prefix / "opt" / "ninja");
  sandbox.set_env("FAKE_BREW_PREFIX", brew_prefix.string());

  auto [status, body] = invoke("check_prereqs");
  ASSERT_EQ(status, 200) << body;
  auto report = platform::parse_strict(body);
  ASSERT_TRUE(report) << body;

  std::vector<std::string> keys;
  // The expected order below is the report's own field order, not alphabetical, so this comparison
  // relies on items() keeping fields in the order they were written.
  for (const auto& [key, value] : report->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"os", "arch", "supported", "clt", "homebrew", "script", "checks",
                                            "brewMissing", "rpcs3Missing", "firmwareMissing", "ok", "error"}));
  EXPECT_EQ((*report)["os"], "macos");
  EXPECT_EQ((*report)["arch"], "aarch64");
  EXPECT_EQ((*report)["supported"], true);
  EXPECT_EQ((*report)["clt"], false);
  EXPECT_EQ((*report)["homebrew"], (sandbox.fakes() / "brew").string());
  // canonical resolves any symlinks in the checkout's path, matching the resolved path the report
  // gives.
  EXPECT_EQ((*report)["script"], fs::canonical(testkit::standin_port() / "quorvane2-lle/tools/rebuild.py").string());
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(levels_and_names((*report)["checks"]), (Pairs{{"fail", "xcode-clt"},
                                                          {"ok", "python"},
                                                          {"fail", "compiler"},
                                                          {"fail", "git"},
                                                          {"fail", "sdl2"},
                                                          {"fail", "cmake"},
                                                          {"ok", "ninja"},
                                                          {"fail", "glslang"},
                                                          {"fail", "spirv-cross"},
                                                          {"fail", "rpcs3"},
                                                          {"fail", "firmware"}}));
  EXPECT_EQ((*report)["checks"][0],
            (Json{{"level", "fail"}, {"name", "xcode-clt"}, {"message", "Xcode Command Line Tools not installed"}}));
  // brewMissing holds only the failed checks Homebrew installs: compiler and git fail too but are
  // not listed, and ninja passed through its prefix folder.
  EXPECT_EQ((*report)["brewMissing"], (Json{"sdl2", "cmake", "glslang", "spirv-cross"}));
  EXPECT_EQ((*report)["rpcs3Missing"], true);
  EXPECT_EQ((*report)["firmwareMissing"], true);
  EXPECT_EQ((*report)["ok"], false);
  EXPECT_EQ((*report)["error"], nullptr);
}

TEST_F(SetupCommandsTest, CheckPrereqsOnAMacWithTheTools) {
  // A dev_flash folder under the home's RPCS3 folder makes the rpcs3 and firmware checks pass.
  fs::create_directories(testkit::rpcs3_under(sandbox.home()) / "dev_flash");

  auto [status, body] = invoke("check_prereqs");
  ASSERT_EQ(status, 200) << body;
  auto report = platform::parse_strict(body);
  ASSERT_TRUE(report) << body;
  EXPECT_EQ((*report)["clt"], true);
  for (const auto& check : (*report)["checks"]) EXPECT_EQ(check["level"], "ok") << check.dump();
  EXPECT_EQ((*report)["checks"].size(), 10u);
  EXPECT_EQ((*report)["brewMissing"], Json::array());
  EXPECT_EQ((*report)["rpcs3Missing"], false);
  EXPECT_EQ((*report)["firmwareMissing"], false);
  EXPECT_EQ((*report)["ok"], true);
  EXPECT_EQ((*report)["error"], nullptr);
}

TEST_F(SetupCommandsTest, CheckPrereqsWithoutTheScriptSaysSo) {
  // Pointing the repository at the bare sandbox root leaves no rebuild.py to find; the report then
  // carries an error, no script and no checks.
  sandbox.set_env("QUORVANE2_REPO", sandbox.root().string());
  auto [status, body] = invoke("check_prereqs");
  ASSERT_EQ(status, 200) << body;
  auto report = platform::parse_strict(body);
  ASSERT_TRUE(report);
  EXPECT_EQ((*report)["error"], "rebuild.py not found");
  EXPECT_EQ((*report)["script"], nullptr);
  EXPECT_EQ((*report)["checks"], Json::array());
  EXPECT_EQ((*report)["ok"], false);
}

// The check leaves a helper running that holds its output, as a build server
// does: the report comes once the check has ended, and the helper is left alone.
TEST_F(SetupCommandsTest, CheckPrereqsAnswersWhileTheChecksHelperHoldsItsOutput) {
  fs::create_directories(testkit::rpcs3_under(sandbox.home()) / "dev_flash");
  auto report = prereqs_with_check_helper(/*lives_on=*/true);
  ASSERT_TRUE(report);
  EXPECT_EQ((*report)["error"], nullptr);
  EXPECT_EQ((*report)["checks"].size(), 10u);
  EXPECT_EQ((*report)["ok"], true);
}

// A helper that writes without end: the launcher reads a bounded amount of it
// and says so.
TEST_F(SetupCommandsTest, CheckPrereqsStopsAtAnEndlessOutput) {
  // FAKE_PORT_CHECK_FLOOD makes the check's helper write without end, so only the launcher's
  // output limit ends the read.
  sandbox.set_env("FAKE_PORT_CHECK_FLOOD", "1");
  auto report = prereqs_with_check_helper(/*lives_on=*/false);
  ASSERT_TRUE(report);
  // The limit is 1 MiB; the message names the script and its flag.
  EXPECT_EQ((*report)["error"], "rebuild.py --check-json: more than 1 MiB of output");
  EXPECT_EQ((*report)["ok"], false);
}

// A report the reader quotes at length and a MiB of standard error: each part of
// the message is cut to 4 KiB at a character's start, with "…" after it.
TEST_F(SetupCommandsTest, CheckPrereqsCutsALongFailureMessage) {
  // A checkout whose check fails with a long report and a large standard error, both of which end
  // up in the message.
  sandbox.set_env("QUORVANE2_REPO", testkit::make_loud_check_port(sandbox.root()).string());
  auto [status, body] = invoke("check_prereqs");
  ASSERT_EQ(status, 200) << body.substr(0, 1000);
  // Whatever the fake wrote, the reply stays small because each quoted part is cut.
  EXPECT_LT(body.size(), 20'000u);
  auto report = platform::parse_strict(body);
  ASSERT_TRUE(report);
  const std::string error = (*report)["error"];
  const std::string prefix = "rebuild.py --check-json: ";
  std::string err_part = " x";
  // Each "é" is 2 bytes in UTF-8: " x" (2) plus 2047 of them makes 4094 + 2 = 4096 bytes, and one
  // more would make 4098, so the cut falls exactly at 4 KiB on a character's start.
  for (int i = 0; i < 2047; ++i) err_part += "é";  // the next "é" would pass 4 KiB
  err_part += "…";
  ASSERT_TRUE(error.starts_with(prefix) && error.ends_with(err_part)) << error.substr(0, 200);
  // The description is what lies between the prefix and the standard-error part.
  const std::string description = error.substr(prefix.size(), error.size() - prefix.size() - err_part.size());
  EXPECT_TRUE(description.ends_with("xxx…")) << description;
  // 4096 bytes of description plus the 3-byte "…" that marks the cut.
  EXPECT_EQ(description.size(), 4096 + std::string_view("…").size()) << description;
  EXPECT_EQ((*report)["ok"], false);
}

// A check that never ends is ended at its deadline with its process group (a
// helper it started included), also when it left that group, and the report says so. Hung checks so hold no
// task thread for ever: more of them at once than there are task threads all
// answer, and so do the commands after them.
TEST_F(SetupCommandsTest, CheckPrereqsEndsAHungCheck) {
  // The check deadline is lowered to 2 s for this test so each hung script is ended quickly.
  testkit::ScopedDeadlines deadlines({.check = std::chrono::seconds(2)});
  const fs::path repo = sandbox.root() / "hung-port";
  sandbox.set_env("QUORVANE2_REPO", repo.string());
  const fs::path script = repo / "quorvane2-lle/tools/rebuild.py";
  fs::create_directories(script.parent_path());
  struct Case {
    const char* what;
    std::string python;
  };
  // Three ways of hanging: silent with a helper started, writing a byte a second so the output
  // never goes quiet, and moving itself into the launcher's group while its helper stays in the
  // script's own group.
  const Case cases[] = {
      {"silent, with a helper",
       "import subprocess, sys, time\n"
       "subprocess.Popen([sys.executable, '-c', 'import time; time.sleep(300)', __file__])\n"
       "time.sleep(300)\n"},
      {"writing a byte a second",
       "import sys, time\nwhile True:\n    sys.stdout.write('x')\n    sys.stdout.flush()\n    time.sleep(1)\n"},
      {"gone to the launcher's group, its helper left in its own",
       "import os, subprocess, sys, time\n"
       "subprocess.Popen([sys.executable, '-c', 'import time; time.sleep(300)', __file__])\n"
       "os.setpgid(0, os.getpgid(os.getppid()))\n"
       "time.sleep(300)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same script, so the three run one after the other.
    testkit::write_text(script, c.python);
    auto check = std::async(std::launch::async, [this] { return client->reply("check_prereqs"); });
    // Far beyond the deadline; a command that waits for the script is let go by killing it.
    const bool answered = check.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // A check still waiting at 60 s is released by killing every process naming the script, so
    // check.get() below cannot block the test.
    if (!answered) testkit::kill_processes_naming(fs::canonical(script).string());
    ASSERT_TRUE(answered) << "check_prereqs waited for the script";
    auto report = check.get();
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ((*report)["error"], "rebuild.py --check-json: no answer in 2 s");
    EXPECT_EQ((*report)["ok"], false);
    // The helpers' command lines name the script too, so an empty list means the check and its
    // helper have both been ended.
    EXPECT_TRUE(testkit::wait_until([&] { return testkit::processes_naming(fs::canonical(script).string()).empty(); }))
        << "the check or its helper runs on";
  }

  // Six hung checks at once; per the comment above the test, they outnumber the task threads, and
  // each must still answer with the deadline message.
  std::vector<std::future<std::pair<int, std::string>>> checks;
  for (int i = 0; i < 6; ++i)
    checks.push_back(std::async(std::launch::async, [this] { return invoke("check_prereqs"); }));
  for (auto& check : checks) {
    auto [status, body] = check.get();
    EXPECT_EQ(status, 200) << body;
    EXPECT_NE(body.find("no answer in 2 s"), std::string::npos) << body;
  }
  testkit::kill_processes_naming(fs::canonical(script).string());  // none unless a check waited for its script
  // A command after the six still gets its answer, so no task thread was left held.
  EXPECT_EQ(invoke("report_list"), std::pair(200, std::string("[]")));
}

TEST_F(SetupCommandsTest, InstallBrewRefusesBeforeAnythingStarts) {
  struct Case {
    Json packages;
    std::string message;
  };
  // Refusals checked before anything runs: an empty list, a name with the wrong case, one unknown
  // name among known ones, and a name with a trailing space, which is not trimmed.
  const Case cases[] = {
      {Json::array(), "nothing to install"},
      {Json{"cmake", "Cmake"}, "Cmake: not a package this app installs"},
      {Json{"ninja", "wget"}, "wget: not a package this app installs"},
      {Json{"cmake "}, "cmake : not a package this app installs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(invoke("install_brew", {{"packages", c.packages}}), std::make_pair(400, c.message)) << c.packages.dump();
  }
  // Also while another install runs: the allow-list comes first.
  state.setup_pid.set(999999);
  EXPECT_EQ(invoke("install_brew", {{"packages", {"sdl2", "rm"}}}),
            std::make_pair(400, std::string("rm: not a package this app installs")));
  EXPECT_EQ(invoke("install_brew", {{"packages", {"sdl2"}}}),
            std::make_pair(400, std::string("an install is already running")));
  state.setup_pid.set(std::nullopt);

  // A string in place of the list fails while the argument is read, before the command itself
  // runs.
  auto [status, body] = invoke("install_brew", {{"packages", "cmake"}});
  EXPECT_EQ(status, 400);
  EXPECT_TRUE(body.starts_with("invalid argument `packages` for command `install_brew`")) << body;

  // No brew call was logged and no setup line sent, so none of the refusals started anything.
  EXPECT_FALSE(fs::exists(sandbox.fake_log("brew")));
  EXPECT_TRUE(events->payloads("setup-line").empty());
}

TEST_F(SetupCommandsTest, InstallBrewWithoutHomebrew) {
  sandbox.remove_fake("brew");
  EXPECT_EQ(invoke("install_brew", {{"packages", {"cmake"}}}), std::make_pair(400, std::string("Homebrew not found")));
}

TEST_F(SetupCommandsTest, AnInstallsLinesAndExitCodeReachTheEventStream) {
  // Makes the fake brew exit with 1 so the exit event carries a failure code.
  sandbox.set_env("FAKE_BREW_EXIT", "1");
  // The duplicate "cmake" is kept and passed to brew as given, so each line below appears twice.
  ASSERT_EQ(invoke("install_brew", {{"packages", {"cmake", "cmake"}}}), std::make_pair(200, std::string("null")));
  ASSERT_TRUE(events->wait_for("setup-exit"));
  // Waits until 5 setup lines have come: the command echo plus two install lines and two warnings.
  ASSERT_TRUE(events->wait_for("setup-line", 5));

  auto lines = texts(events->payloads("setup-line"));
  EXPECT_EQ(lines.front(), "$ brew install cmake cmake");
  // The echo comes first; standard output and error are read separately, so the other lines are
  // sorted before comparing.
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{"$ brew install cmake cmake", "==> Installing cmake", "==> Installing cmake",
                                      "Warning: cmake comes from a fake", "Warning: cmake comes from a fake"}));
  EXPECT_EQ(events->payloads("setup-exit"), std::vector<Json>{1});
  EXPECT_EQ(testkit::read_calls(sandbox.fake_log("brew")),
            (std::vector<std::vector<std::string>>{{"install", "cmake", "cmake"}}));
  // The install's pid is cleared once it ends, so the next install is accepted.
  EXPECT_FALSE(state.setup_pid.get());
}

// Homebrew leaves a helper running with its output: every line still comes,
// and the readers end without waiting for the helper.
TEST_F(SetupCommandsTest, AnInstallsHelperHoldingItsOutputIsNotWaitedFor) {
  const fs::path marker = sandbox.root() / "brew-helper";
  // FAKE_BREW_HELPER makes the fake brew leave a helper that holds its output and write its pid to
  // the marker.
  sandbox.set_env("FAKE_BREW_HELPER", marker.string());
  ASSERT_EQ(invoke("install_brew", {{"packages", {"cmake", "ninja"}}}), std::make_pair(200, std::string("null")));
  const pid_t helper = helper_pid(marker);
  ASSERT_GT(helper, 1);
  ASSERT_TRUE(events->wait_for("setup-exit"));
  EXPECT_TRUE(threads_end_while_the_helper_runs(launcher.runtime, helper)) << "the readers waited for the helper";
  EXPECT_TRUE(events->wait_for("setup-line", 5));

  auto lines = texts(events->payloads("setup-line"));
  // As above, the echo stays first and the lines from both streams are sorted.
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{"$ brew install cmake ninja", "==> Installing cmake", "==> Installing ninja",
                                      "Warning: cmake comes from a fake", "Warning: ninja comes from a fake"}));
  EXPECT_EQ(events->payloads("setup-exit"), std::vector<Json>{0});
}

TEST_F(SetupCommandsTest, OneInstallAtATimeAndCancelEndsItsWholeGroup) {
  const fs::path marker = sandbox.root() / "brew-held";
  // FAKE_BREW_HOLD keeps the fake brew running and has it write its own pid and a child's.
  sandbox.set_env("FAKE_BREW_HOLD", marker.string());
  ASSERT_EQ(invoke("install_brew", {{"packages", {"sdl2"}}}).first, 200);
  auto [brew, sleeper] = held_pids(marker);
  ASSERT_GT(sleeper, 0);
  // setup_pid holds the pid of the brew process itself.
  EXPECT_EQ(state.setup_pid.get(), brew);

  EXPECT_EQ(invoke("install_brew", {{"packages", {"ninja"}}}),
            std::make_pair(400, std::string("an install is already running")));
  EXPECT_EQ(invoke("cancel_setup"), std::make_pair(200, std::string("null")));
  ASSERT_TRUE(events->wait_for("setup-exit"));
  // A cancelled install reports -1 as its exit code.
  EXPECT_EQ(events->payloads("setup-exit"), std::vector<Json>{-1});
  // The child is gone too, so the cancel signalled the whole process group, not brew alone.
  EXPECT_TRUE(testkit::wait_until([&] { return testkit::process_gone(sleeper); }));
  EXPECT_FALSE(state.setup_pid.get());

  // Accepted again once the first has ended.
  sandbox.set_env("FAKE_BREW_HOLD", std::nullopt);
  ASSERT_EQ(invoke("install_brew", {{"packages", {"ninja"}}}).first, 200);
  // The second exit event, from the new install, must report 0.
  ASSERT_TRUE(events->wait_for("setup-exit", 2));
  EXPECT_EQ(events->payloads("setup-exit").back(), 0);
}

TEST_F(SetupCommandsTest, CancelsWithNothingRunningDoNothing) {
  EXPECT_EQ(invoke("cancel_setup"), std::make_pair(200, std::string("null")));
  EXPECT_EQ(invoke("cancel_rebuild"), std::make_pair(200, std::string("null")));
  // A command answered after the cancels: its reply comes after any event they sent.
  EXPECT_EQ(invoke("get_settings").first, 200);
  EXPECT_TRUE(events->events().empty());
}

TEST_F(SetupCommandsTest, InstallCltStartsApplesInstaller) {
  EXPECT_EQ(invoke("install_clt"), std::make_pair(200, std::string("null")));
  // The installer is started without waiting, so the test polls the fake's log for the "--install"
  // call.
  EXPECT_TRUE(testkit::wait_until([&] {
    auto calls = fs::exists(sandbox.fake_log("xcode-select")) ? testkit::read_calls(sandbox.fake_log("xcode-select"))
                                                              : std::vector<std::vector<std::string>>{};
    return std::ranges::find(calls, std::vector<std::string>{"--install"}) != calls.end();
  }));

  sandbox.remove_fake("xcode-select");
  // With the fake removed and PATH pointing only at the fakes folder, xcode-select cannot be found
  // and the reply carries the system's error text.
  sandbox.set_env("PATH", sandbox.fakes().string());
  EXPECT_EQ(invoke("install_clt"), std::make_pair(400, std::string("xcode-select: No such file or directory")));
}

TEST_F(SetupCommandsTest, StartRebuildStreamsTheScriptsLinesAndExitCode) {
  const fs::path out = sandbox.root() / "install";
  const fs::path game = copy();
  ASSERT_EQ(invoke("start_rebuild", rebuild_request({game.string()}, out.string())),
            std::make_pair(200, std::string("null")));
  // Waits up to 120 s for one rebuild-exit event.
  ASSERT_TRUE(events->wait_for("rebuild-exit", 1, 120));
  ASSERT_TRUE(events->wait_until(has_line("DONE installed in " + out.string())));
  ASSERT_TRUE(events->wait_until(has_line("LOG [cc] compiling 3 files")));

  EXPECT_EQ(events->payloads("rebuild-exit"), std::vector<Json>{0});
  // The two streams have a reader each: only the order within one stream holds.
  std::vector<std::string> lines, err_lines;
  // Standard error lines come marked with "LOG "; they are split from standard output because only
  // the order within one stream is kept.
  for (auto& line : texts(events->payloads("rebuild-line"))) {
    (line.starts_with("LOG ") ? err_lines : lines).push_back(std::move(line));
  }
  EXPECT_EQ(err_lines, std::vector<std::string>{"LOG [cc] compiling 3 files"}) << "standard error is marked";

  // The arguments the launcher gives the script: each game, the out folder and a nice level of 10.
  const Json args{"--game", game.string(), "--out", out.string(), "--nice", "10"};
  ASSERT_TRUE(lines.front().starts_with("ARGS "));
  EXPECT_EQ(platform::parse_strict(lines.front().substr(5)), args) << "a path with a space is one argument";
  EXPECT_NE(std::ranges::find(lines, "PLAN 10 compile run Compile the game"), lines.end());
  EXPECT_NE(std::ranges::find(lines, "SUBPROGRESS ppu 2/3"), lines.end());
  EXPECT_EQ(lines.back(), "DONE installed in " + out.string());
  EXPECT_TRUE(fs::is_regular_file(out / "install.json"));
  // rebuild_pid is cleared once the script has ended.
  EXPECT_FALSE(state.rebuild_pid.get());
}

// The script leaves a helper running with its output, as a build server does:
// every line it wrote before its end still comes, in order, and the readers
// end without waiting for the helper.
TEST_F(SetupCommandsTest, ARebuildsHelperHoldingItsOutputIsNotWaitedFor) {
  const fs::path out = sandbox.root() / "install";
  const fs::path marker = sandbox.root() / "script-helper";
  sandbox.set_env("FAKE_PORT_HELPER", marker.string());
  ASSERT_EQ(invoke("start_rebuild", rebuild_request({copy().string()}, out.string())).first, 200);
  ASSERT_TRUE(events->wait_for("rebuild-exit", 1, 120));
  const pid_t helper = helper_pid(marker);
  ASSERT_GT(helper, 1);
  EXPECT_TRUE(threads_end_while_the_helper_runs(launcher.runtime, helper)) << "the readers waited for the helper";
  EXPECT_TRUE(events->wait_until(has_line("DONE installed in " + out.string())));
  EXPECT_TRUE(events->wait_until(has_line("LOG BURST on standard error")));

  std::vector<std::string> burst, err_lines;
  std::string last;
  for (auto& line : texts(events->payloads("rebuild-line"))) {
    if (line.starts_with("LOG ")) {
      err_lines.push_back(line);
      continue;
    }
    if (line.starts_with("BURST ")) burst.push_back(line);
    last = line;
  }
  std::vector<std::string> every;
  for (int number = 1; number <= 2000; ++number) every.push_back("BURST " + std::to_string(number));
  EXPECT_EQ(burst, every);
  EXPECT_EQ(err_lines, (std::vector<std::string>{"LOG [cc] compiling 3 files", "LOG BURST on standard error"}));
  // DONE must be the last standard output line, so nothing written before the script ended was
  // dropped.
  EXPECT_EQ(last, "DONE installed in " + out.string());
  EXPECT_EQ(events->payloads("rebuild-exit"), std::vector<Json>{0});
}

TEST_F(SetupCommandsTest, AFailingBuildEndsWithItsExitCode) {
  sandbox.set_env("FAKE_PORT_FAIL", "ppu");
  ASSERT_EQ(invoke("start_rebuild", rebuild_request({copy().string()}, (sandbox.root() / "out").string())).first, 200);
  ASSERT_TRUE(events->wait_for("rebuild-exit", 1, 120));
  EXPECT_TRUE(events->wait_until(has_line("ERROR ppu ppu failed on purpose")));
  EXPECT_TRUE(events->wait_until(has_line("LOG Traceback (most recent call last):")));
  EXPECT_EQ(events->payloads("rebuild-exit"), std::vector<Json>{1});
}

TEST_F(SetupCommandsTest, OneRebuildAtATimeAndCancelStopsTheScriptAndItsGrandchild) {
  const fs::path marker = sandbox.root() / "script-held";
  sandbox.set_env("FAKE_PORT_HOLD", marker.string());
  const Json request = rebuild_request({copy().string()}, (sandbox.root() / "out").string());
  ASSERT_EQ(invoke("start_rebuild", request).first, 200);
  auto [script, sleeper] = held_pids(marker);
  ASSERT_GT(sleeper, 0);
  EXPECT_EQ(state.rebuild_pid.get(), script);
  // A command that reads the status still answers while a rebuild holds its slot.
  EXPECT_EQ(invoke("get_status").first, 200);

  EXPECT_EQ(invoke("start_rebuild", request), std::make_pair(400, std::string("a rebuild is already running")));
  EXPECT_EQ(invoke("cancel_rebuild"), std::make_pair(200, std::string("null")));
  ASSERT_TRUE(events->wait_for("rebuild-exit"));
  EXPECT_EQ(events->payloads("rebuild-exit"), std::vector<Json>{-1});
  // Both the script and its grandchild must be gone after the cancel.
  EXPECT_TRUE(testkit::wait_until([&] { return testkit::process_gone(script) && testkit::process_gone(sleeper); }));
  EXPECT_FALSE(state.rebuild_pid.get());

  sandbox.set_env("FAKE_PORT_HOLD", std::nullopt);
  // A dry run with an empty out folder is accepted once the held rebuild has ended; it is the
  // second exit event and must report 0.
  ASSERT_EQ(invoke("start_rebuild", rebuild_request({copy().string()}, "", /*dry_run=*/true)).first, 200);
  ASSERT_TRUE(events->wait_for("rebuild-exit", 2, 120));
  EXPECT_EQ(events->payloads("rebuild-exit").back(), 0);
}

TEST_F(SetupCommandsTest, StartRebuildRefusesWhileAnUpdateInstallsOrWaits) {
  // A made-up pid stands for a running rebuild, to show the update refusals come before the busy
  // one.
  state.rebuild_pid.set(999999);  // even while a rebuild runs, the update comes first
  state.updating.set(true);
  // The refusals come in order: an update installing, then an update installed but not yet
  // restarted, then a running rebuild.
  state.installed_update.set("0.2.24");
  EXPECT_EQ(invoke("start_rebuild", rebuild_request({}, "")),
            std::make_pair(400, std::string("the app is updating: wait for it to finish")));
  state.updating.set(false);
  EXPECT_EQ(invoke("start_rebuild", rebuild_request({}, "")),
            std::make_pair(400, std::string("the app was updated: restart it first (Updates > Restart to finish)")));
  state.installed_update.set(std::nullopt);
  EXPECT_EQ(invoke("start_rebuild", rebuild_request({}, "")),
            std::make_pair(400, std::string("a rebuild is already running")));
  state.rebuild_pid.set(std::nullopt);
  // None of the refusals started the script, so no rebuild line was sent.
  EXPECT_TRUE(events->payloads("rebuild-line").empty());
}

TEST_F(SetupCommandsTest, StartRebuildNeedsTheScriptPythonAndAWholeRequest) {
  // The request must be whole: a missing force field is refused by name.
  auto [status, body] = invoke("start_rebuild", {{"req", {{"games", Json::array()}, {"out", ""}, {"dryRun", false}}}});
  EXPECT_EQ(status, 400);
  EXPECT_EQ(body, "invalid argument `req` for command `start_rebuild`: missing field `force`");
  std::tie(status, body) =
      invoke("start_rebuild", {{"req", {{"games", "a"}, {"out", ""}, {"dryRun", false}, {"force", true}}}});
  EXPECT_EQ(body, "invalid argument `req` for command `start_rebuild`: games: expected a list of strings");

  // A NUL byte would cut the path short on its way to the script: refused as the argument is read.
  const std::string cut = std::string("/copy\0/elsewhere", 16);
  EXPECT_EQ(invoke("start_rebuild", rebuild_request({cut}, "")),
            std::make_pair(400, "invalid argument `req` for command `start_rebuild`: games: " + cut +
                                    ": not a path this app opens"));

  // A repository without rebuild.py; the reply says to set QUORVANE2_REPO.
  sandbox.set_env("QUORVANE2_REPO", sandbox.root().string());
  EXPECT_EQ(invoke("start_rebuild", rebuild_request({}, "")),
            std::make_pair(400, std::string("rebuild.py not found (set QUORVANE2_REPO to the repository)")));

  // Without the Command Line Tools and with the fake python3.12 removed, no Python 3 is found and
  // the reply points to the tools.
  testkit::use_standin_port(sandbox, /*clt=*/false);
  sandbox.remove_fake("python3.12");
  EXPECT_EQ(invoke("start_rebuild", rebuild_request({}, "")),
            std::make_pair(400, std::string("Python 3 not found (install the Xcode Command Line Tools)")));
  EXPECT_FALSE(state.rebuild_pid.get());
}

}  // namespace
