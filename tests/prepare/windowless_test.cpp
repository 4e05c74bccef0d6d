// The windowless modes end to end: the real launcher in a temporary HOME, with
// fake tools first on PATH and the stand-in port as the rebuild script.
// These tests read the system's process list, so they run alone (RUN_SERIAL).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "core/paths.h"
#include "core/settings.h"
#include "fixtures.h"
#include "game_install/install.h"
#include "platform/process.h"
#include "platform/unique_fd.h"
#include "prepare/busy.h"
#include "saves/slots.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

const std::string exit40 =
    "Exit code 40: Your copy isn't one this port builds from: it needs your own quORVANE 2 from the PlayStation "
    "Store (QZRV41729) with its 1.03 update, as RPCS3 installed it (the QZRV41729 folder in dev_hdd0/game). Version "
    "01.00: install the 1.03 update in RPCS3 first (File > Install Packages/Raps/Edats, the update's .pkg). The disc "
    "release doesn't work yet. Pick it again on the game's page.";
const std::string exit41 =
    "Exit code 41: Your Mac needs something first: Apple's Command Line Tools (their installer opened: finish it), "
    "Homebrew (brew.sh) for the build tools, RPCS3 with the PS3 firmware installed, or more free disk space. The "
    "setup's last lines say which; then set the game up again.";
const std::string exit42 =
    "Exit code 42: Couldn't download what the build needs (the toolkit from GitHub, its Python packages or the build "
    "tools). Check the internet connection and set the game up again.";
const std::string exit43 =
    "Exit code 43: Building the game failed. Set it up again: it continues where it stopped. setup.log in the logs "
    "folder says why.";
const std::string exit44 =
    "Exit code 44: quORVANE 2 is already running, or another setup or rebuild of it is. Close it or wait for it, then "
    "try again.";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The last `count` lines of the text.
std::vector<std::string> last_lines(const std::string& text, std::size_t count) {
  auto lines = lines_of(text);
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

/// A process the test started, killed and reaped when the test ends.
struct Background {
  pid_t pid = -1;
  explicit Background(pid_t id) : pid(id) {}
  Background(Background&& other) noexcept : pid(std::exchange(other.pid, -1)) {}
  Background& operator=(Background&&) = delete;
  ~Background() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      platform::wait_exit(pid);
    }
  }
};

/// Starts a program that does nothing for a long time.
Background start_idle(const fs::path& program, std::vector<std::string> args) {
  platform::Command command(program.string(), std::move(args));
  auto child = platform::spawn(command);
  EXPECT_TRUE(child.has_value());
  return Background{child ? child->pid : -1};
}

class Windowless : public testkit::SandboxTest {
 protected:
  void SetUp() override {
    testkit::use_standin_port(sandbox);
    copy = testkit::make_rpcs3_copy(sandbox.home());
    fs::create_directories(testkit::rpcs3_under(sandbox.home()) / "dev_flash");
  }

  testkit::RunResult prepare(Env env = {}) {
    return testkit::run({LAUNCHER_PATH, "--prepare", "--game", copy.string()}, std::move(env));
  }

  fs::path setup_log() const { return sandbox.data_root() / "logs/setup.log"; }
  fs::path install_dir() const { return sandbox.data_root() / "install"; }

  /// The lines every run writes once the copy passed, up to the lock.
  std::vector<std::string> copy_lines() const {
    return {"progress 0.000 Checking your copy of the game",
            "Your copy: " + copy.string() + " (QZRV41729, version 01.03)"};
  }

 public:
  testkit::Sandbox& box() { return sandbox; }
  fs::path copy;
};

struct Scenario {
  std::string name;
  Env env;
  // Prepares the sandbox; answers the processes that must run meanwhile.
  std::function<std::vector<Background>(Windowless&)> arrange;
  int code;
  // The last lines of standard output, as regular expressions.
  std::vector<std::string> ending;
};

std::string quoted(std::string text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

/// A copy of `sleep` where a development checkout's game lies.
std::vector<Background> run_game(Windowless& t) {
  const fs::path game = t.box().root() / "dev/quorvane2-lle/build/Quorvane2Recomp";
  fs::create_directories(game.parent_path());
  fs::copy_file("/bin/sleep", game);
  std::vector<Background> running;
  running.push_back(start_idle(game, {"1000"}));
  return running;
}

/// A rebuild from a terminal: python3 -u .../quorvane2-lle/tools/rebuild.py.
std::vector<Background> run_rebuild(Windowless& t) {
  const fs::path script = t.box().root() / "checkout/quorvane2-lle/tools/rebuild.py";
  fs::create_directories(script.parent_path());
  testkit::write_text(script, "import time\ntime.sleep(1000)\n");
  std::vector<Background> running;
  running.push_back(start_idle("python3", {"-u", script.string(), "--game", t.copy.string()}));
  return running;
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class SetupScenario : public Windowless, public testing::WithParamInterface<Scenario> {};

const std::vector<Scenario> setup_scenarios = {
    {"no copy given",
     {},
     [](Windowless& t) {
       t.copy.clear();
       return std::vector<Background>{};
     },
     40,
     {"progress 0\\.000 Checking your copy of the game",
      "progress 0\\.000 No copy of the game given: --game <your quORVANE 2 QZRV41729 folder>\\.", quoted(exit40)}},
    {"version 01.00",
     {},
     [](Windowless& t) {
       testkit::CopyOptions options;
       options.sfo = testkit::store_sfo("01.00");
       testkit::make_copy(t.copy, options);
       return std::vector<Background>{};
     },
     40,
     {"progress 0\\.000 Checking your copy of the game",
      quoted("progress 0.000 That copy is version 01.00: the port needs the game with its 1.03 update. Install the "
             "quORVANE 2 1.03 update in RPCS3 (File > Install Packages/Raps/Edats, the update's .pkg), then set it "
             "up again."),
      quoted(exit40)}},
    {"no command line tools",
     {{"FAKE_CLT_DIR", std::nullopt}},
     {},
     41,
     {"progress 0\\.010 Checking Apple's Command Line Tools",
      quoted("progress 0.010 Apple's Command Line Tools are needed: finish their installer (it just opened), then "
             "set the game up again."),
      quoted(exit41)}},
    {"build tools without Homebrew",
     {},
     [](Windowless& t) {
       t.box().set_env("FAKE_BREW_PREFIX", (t.box().root() / "no-brew").string());
       return std::vector<Background>{};
     },
     41,
     {"progress 0\\.020 Checking the build tools",
      quoted("progress 0.020 The build tools (sdl2, cmake, ninja, glslang, spirv-cross) come from Homebrew: "
             "install it from https://brew.sh, then set the game up again."),
      quoted(exit41)}},
    {"no firmware",
     {},
     [](Windowless& t) {
       fs::remove_all(testkit::rpcs3_under(t.box().home()) / "dev_flash");
       return std::vector<Background>{};
     },
     41,
     {"progress 0\\.020 Checking the build tools", "missing: firmware: install the PS3 firmware in RPCS3",
      quoted("progress 0.020 The PS3 firmware isn't in RPCS3: install it there (File > Install Firmware, Sony's "
             "PS3UPDAT.PUP), then set the game up again."),
      quoted(exit41)}},
    {"offline in venv",
     {{"FAKE_PORT_FAIL", "venv"}, {"FAKE_PORT_FAIL_LOG", "ERROR: No matching distribution found for lanternix"}},
     {},
     42,
     {"progress 0\\.\\d{3} venv failed on purpose", "The setup's log: .*/logs/setup\\.log", quoted(exit42)}},
    {"failed in ppu",
     {{"FAKE_PORT_FAIL", "ppu"}},
     {},
     43,
     {"progress 0\\.\\d{3} ppu failed on purpose", "The setup's log: .*/logs/setup\\.log", quoted(exit43)}},
    {"game is running",
     {},
     run_game,
     44,
     {quoted("progress 0.000 quORVANE 2 is running: close it, then set it up again."), quoted(exit44)}},
    {"rebuild is running",
     {},
     run_rebuild,
     44,
     {quoted("progress 0.000 A rebuild of quORVANE 2 is running (the launcher's Install / rebuild, or a terminal): "
             "wait for it, then try again."),
      quoted(exit44)}},
};

// Each failure ends with its exact lines, on standard output and in the setup
// log, also when the run ends before it takes the setup lock.
TEST_P(SetupScenario, EndsWithItsLines) {
  const Scenario& scenario = GetParam();
  fs::create_directories(setup_log().parent_path());
  testkit::write_text(setup_log(), "an earlier run\n");
  std::vector<Background> running;
  if (scenario.arrange) running = scenario.arrange(*this);

  auto run = copy.empty() ? testkit::run({LAUNCHER_PATH, "--prepare"}, scenario.env) : prepare(scenario.env);
  EXPECT_EQ(run.code, scenario.code) << run.out << run.err;
  auto ending = last_lines(run.out, scenario.ending.size());
  ASSERT_EQ(ending.size(), scenario.ending.size()) << run.out;
  for (std::size_t i = 0; i < ending.size(); ++i) {
    EXPECT_TRUE(std::regex_match(ending[i], std::regex(scenario.ending[i]))) << ending[i] << "\n" << run.out;
  }
  EXPECT_EQ(testkit::read_text(setup_log()), run.out);
}

INSTANTIATE_TEST_SUITE_P(Windowless, SetupScenario, testing::ValuesIn(setup_scenarios),
                         [](const testing::TestParamInfo<Scenario>& param) {
                           std::string name = param.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// The stand-in port builds into the default install folder; the settings then name it.
TEST_F(Windowless, SetupBuildsAndRecordsTheGame) {
  auto run = prepare();
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  const auto lines = lines_of(run.out);
  const fs::path script = fs::canonical(testkit::standin_port() / "quorvane2-lle/tools/rebuild.py");
  std::vector<std::string> opening = copy_lines();
  opening.insert(opening.end(),
                 {"progress 0.010 Checking Apple's Command Line Tools", "progress 0.020 Checking the build tools",
                  "progress 0.060 Checking what the build needs",
                  "$ " + (sandbox.fakes() / "python3.12").string() + " -u " + script.string() + " --game " +
                      copy.string() + " --out " + install_dir().string()});
  ASSERT_GE(lines.size(), opening.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(opening.size())),
            opening);
  EXPECT_EQ(lines.back(), "progress 1.000 Ready to play");
  // While the script runs the fraction rises from 0.06 to at most 0.99, where the script's work ends.
  std::vector<double> script_progress;
  for (std::size_t i = opening.size(); i + 1 < lines.size(); ++i) {
    if (lines[i].starts_with("progress ")) script_progress.push_back(std::stod(lines[i].substr(9, 5)));
  }
  ASSERT_FALSE(script_progress.empty());
  EXPECT_TRUE(std::ranges::is_sorted(script_progress));
  EXPECT_GE(script_progress.front(), 0.06);
  EXPECT_GE(script_progress.back(), 0.985);
  EXPECT_LE(script_progress.back(), 0.99);
  EXPECT_EQ(run.out.find("Exit code"), std::string::npos);
  // Standard-error lines lose their tag; a script line never passes for a progress line.
  EXPECT_NE(std::ranges::find(lines, "[cc] compiling 3 files"), lines.end());
  EXPECT_EQ(run.out.find("LOG "), std::string::npos);
  EXPECT_EQ(testkit::read_text(setup_log()), run.out);

  const auto settings = core::load_settings_file();
  EXPECT_EQ(settings.install_dir, install_dir().string());
  EXPECT_EQ(settings.game_paths, std::vector<std::string>{copy.string()});
  EXPECT_TRUE(game_install::built_install(settings).has_value());
}

// A reader that stops reading does not stop the setup: its lines still reach the log.
TEST_F(Windowless, SetupOutlivesItsReader) {
  platform::Command command(LAUNCHER_PATH, {"--prepare", "--game", copy.string()});
  command.out = platform::Output::pipe();
  auto child = platform::spawn(command);
  ASSERT_TRUE(child.has_value());
  ::close(child->out);
  EXPECT_EQ(platform::wait_exit(child->pid), 0);
  EXPECT_TRUE(testkit::read_text(setup_log()).ends_with("progress 1.000 Ready to play\n"));
}

// A script that writes megabytes without a line feed on both streams: each
// run is echoed cut to 64 KiB and the setup goes on to its end.
TEST_F(Windowless, SetupCutsAScriptLineWithoutEnd) {
  auto run = prepare({{"FAKE_PORT_LONG_LINE", "20000000"}});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto lines = lines_of(run.out);
  EXPECT_NE(std::ranges::find(lines, std::string(64 * 1024, 'x')), lines.end());
  EXPECT_NE(std::ranges::find(lines, std::string(64 * 1024, 'y')), lines.end());
  EXPECT_TRUE(std::ranges::all_of(lines, [](const std::string& line) { return line.size() <= 64 * 1024; }));
  EXPECT_EQ(lines.back(), "progress 1.000 Ready to play");
  EXPECT_TRUE(testkit::read_text(setup_log()) == run.out);  // not printed: megabytes when it fails
}

// The script leaves a helper running that keeps its output open, as a build
// server or a compiler cache does: the setup ends with the script, with every
// line the script wrote before its end, and leaves the helper alone.
TEST_F(Windowless, SetupEndsWithTheScriptWhileItsHelperHoldsTheOutput) {
  const fs::path marker = sandbox.root() / "script-helper";
  const fs::path output = sandbox.root() / "setup.out";
  platform::UniqueFd out(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  platform::Command command(LAUNCHER_PATH, {"--prepare", "--game", copy.string()});
  command.set_env("FAKE_PORT_HELPER", marker.string());
  command.out = platform::Output::file(out.get());
  auto child = platform::spawn(command);
  ASSERT_TRUE(child.has_value());
  Background launcher(child->pid);
  // Far beyond a setup's few seconds, far short of the helper's 300.
  const bool ended =
      testkit::wait_until([&] { return testkit::process_gone(launcher.pid); }, std::chrono::seconds(120));
  pid_t pid = -1;
  if (fs::exists(marker)) std::istringstream(testkit::read_text(marker)) >> pid;
  ASSERT_GT(pid, 1) << "the script left no helper:\n" << testkit::read_text(output);
  Background helper(pid);
  ASSERT_TRUE(ended) << "the setup waited for the helper:\n" << testkit::read_text(output);
  EXPECT_FALSE(testkit::process_gone(helper.pid)) << "the helper was stopped";
  EXPECT_EQ(platform::wait_exit(std::exchange(launcher.pid, -1)), 0);

  const std::string text = testkit::read_text(output);
  const auto lines = lines_of(text);
  std::vector<std::string> burst;
  std::ranges::copy_if(lines, std::back_inserter(burst), [](const std::string& line) {
    return line.starts_with("BURST ") && line != "BURST on standard error";
  });
  std::vector<std::string> every;
  for (int number = 1; number <= 2000; ++number) every.push_back("BURST " + std::to_string(number));
  EXPECT_EQ(burst, every);
  EXPECT_NE(std::ranges::find(lines, "BURST on standard error"), lines.end());
  EXPECT_NE(std::ranges::find(lines, "DONE installed in " + install_dir().string()), lines.end());
  EXPECT_EQ(lines.back(), "progress 1.000 Ready to play");
  EXPECT_EQ(testkit::read_text(setup_log()), text);
}

/// How a setup went whose prerequisite check left a helper holding its output.
struct CheckHelperRun {
  bool ended = false;
  int code = -1;
  std::string out;
};

/// Runs the setup while its prerequisite check leaves a helper holding the
/// check's output, with `env` on top; the helper is killed at the end, once
/// checked to run still when it `lives_on`, and so is a launcher that has not ended.
CheckHelperRun prepare_with_check_helper(Windowless& t, Env env, bool lives_on) {
  const fs::path marker = t.box().root() / "check-helper";
  const fs::path output = t.box().root() / "setup.out";
  platform::UniqueFd out(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  platform::Command command(LAUNCHER_PATH, {"--prepare", "--game", t.copy.string()});
  command.env = std::move(env);
  command.set_env("FAKE_PORT_CHECK_HELPER", marker.string());
  command.out = platform::Output::file(out.get());
  auto child = platform::spawn(command);
  EXPECT_TRUE(child.has_value());
  if (!child) return {};
  Background launcher(child->pid);
  CheckHelperRun run;
  // Far beyond a setup's few seconds, far short of the helper's 300.
  run.ended = testkit::wait_until([&] { return testkit::process_gone(launcher.pid); }, std::chrono::seconds(120));
  pid_t pid = -1;
  if (fs::exists(marker)) std::istringstream(testkit::read_text(marker)) >> pid;
  EXPECT_GT(pid, 1) << "the check left no helper:\n" << testkit::read_text(output);
  Background helper(pid);
  if (lives_on) EXPECT_FALSE(testkit::process_gone(helper.pid)) << "the helper was stopped";
  if (run.ended) run.code = platform::wait_exit(std::exchange(launcher.pid, -1));
  run.out = testkit::read_text(output);
  return run;
}

// The check leaves a helper running that holds its output, as a build server
// does: the setup goes on once the check has ended, and leaves the helper alone.
TEST_F(Windowless, SetupGoesOnWhileTheChecksHelperHoldsItsOutput) {
  const auto run = prepare_with_check_helper(*this, {}, /*lives_on=*/true);
  ASSERT_TRUE(run.ended) << "the setup waited for the helper:\n" << run.out;
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(lines_of(run.out).back(), "progress 1.000 Ready to play");
}

// A helper of the check that writes without end: the setup stops with a clear
// message, after reading a bounded amount of it.
TEST_F(Windowless, SetupStopsAtAChecksEndlessOutput) {
  const auto run = prepare_with_check_helper(*this, {{"FAKE_PORT_CHECK_FLOOD", "1"}}, /*lives_on=*/false);
  ASSERT_TRUE(run.ended) << "the setup went on reading:\n" << run.out;
  EXPECT_EQ(run.code, 46) << run.out;
  const auto lines = lines_of(run.out);
  EXPECT_NE(std::ranges::find(lines,
                              "progress 0.020 The build tools couldn't be checked: rebuild.py --check-json: "
                              "more than 1 MiB of output"),
            lines.end())
      << run.out;
}

// A check whose report the reader quotes at length, with a MiB of standard
// error: the setup's one failure line holds each part cut to 4 KiB, on its
// standard output and in its log.
TEST_F(Windowless, SetupCutsALongCheckFailure) {
  const auto run = prepare({{"QUORVANE2_REPO", testkit::make_loud_check_port(sandbox.root()).string()}});
  EXPECT_EQ(run.code, 46) << run.out.substr(0, 2000);
  EXPECT_LT(run.out.size(), 20'000u);
  const std::string start = "progress 0.020 The build tools couldn't be checked: rebuild.py --check-json: ";
  const auto lines = lines_of(run.out);
  const auto line = std::ranges::find_if(lines, [&](const std::string& l) { return l.starts_with(start); });
  ASSERT_NE(line, lines.end()) << run.out.substr(0, 2000);
  std::string err_part = " x";
  for (int i = 0; i < 2047; ++i) err_part += "é";  // the next "é" would pass 4 KiB
  err_part += "…";
  EXPECT_TRUE(line->ends_with("xxx… " + err_part.substr(1))) << line->substr(0, 300);
  EXPECT_EQ(line->size(), start.size() + 4096 + std::string_view("…").size() + err_part.size());
  EXPECT_EQ(testkit::read_text(setup_log()), run.out);
}

/// A setup that waits in its compile step until the test lets it go.
struct HeldSetup {
  Background launcher;
  fs::path output;
  fs::path marker;

  /// The script's pid and its waiting child, once it is held.
  std::pair<pid_t, pid_t> held() const {
    std::pair<pid_t, pid_t> pids{-1, -1};
    testkit::wait_until([&] { return fs::exists(marker) || testkit::process_gone(launcher.pid); },
                        std::chrono::seconds(120));
    if (!fs::exists(marker)) {
      ADD_FAILURE() << "the setup did not reach its compile step:\n" << testkit::read_text(output);
      return pids;
    }
    std::istringstream(testkit::read_text(marker)) >> pids.first >> pids.second;
    return pids;
  }
};

HeldSetup start_held_setup(Windowless& t, const fs::path& copy) {
  HeldSetup setup{Background(-1), t.box().root() / "first.out", t.box().root() / "held"};
  platform::UniqueFd out(::open(setup.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  platform::Command command(LAUNCHER_PATH, {"--prepare", "--game", copy.string()});
  command.set_env("FAKE_PORT_HOLD", setup.marker.string());
  command.out = platform::Output::file(out.get());
  auto child = platform::spawn(command);
  EXPECT_TRUE(child.has_value());
  setup.launcher.pid = child ? child->pid : -1;
  return setup;
}

TEST_F(Windowless, SecondSetupIsRefusedAndLeavesTheFirstAlone) {
  HeldSetup first = start_held_setup(*this, copy);
  const auto [script, waiting] = first.held();
  ASSERT_GT(waiting, 0);
  const std::string log_before = testkit::read_text(setup_log());
  ASSERT_NE(log_before.find("Your copy: "), std::string::npos);

  auto second = prepare();
  EXPECT_EQ(second.code, 44) << second.out;
  EXPECT_EQ(last_lines(second.out, 2),
            (std::vector<std::string>{"progress 0.000 Another setup of quORVANE 2 is already running.", exit44}));
  const std::string log_during = testkit::read_text(setup_log());
  EXPECT_TRUE(log_during.starts_with(log_before));
  EXPECT_EQ(log_during.find("Another setup"), std::string::npos);

  ::kill(waiting, SIGKILL);
  EXPECT_EQ(platform::wait_exit(std::exchange(first.launcher.pid, -1)), 0);
  const std::string out = testkit::read_text(first.output);
  EXPECT_TRUE(out.ends_with("progress 1.000 Ready to play\n")) << out;
  EXPECT_EQ(testkit::read_text(setup_log()), out);
}

// A run that ends before the setup lock (here without a copy) leaves the log
// alone while another setup holds the lock, and writes it once the lock is free.
TEST_F(Windowless, EarlyEndWritesTheLogOnlyWhenNoSetupHoldsTheLock) {
  fs::create_directories(setup_log().parent_path());
  testkit::write_text(setup_log(), "the running setup's log\n");
  auto lock = prepare::take_lock();
  ASSERT_TRUE(std::holds_alternative<prepare::LockHeld>(lock));
  auto run = testkit::run({LAUNCHER_PATH, "--prepare"});
  EXPECT_EQ(run.code, 40) << run.out;
  EXPECT_EQ(testkit::read_text(setup_log()), "the running setup's log\n");

  lock = prepare::LockBusy{};
  run = testkit::run({LAUNCHER_PATH, "--prepare"});
  EXPECT_EQ(run.code, 40) << run.out;
  EXPECT_EQ(testkit::read_text(setup_log()), run.out);
}

// The lock's file is close-on-exec: once the setup is gone its script, still
// running, does not keep the lock.
TEST_F(Windowless, SetupLockEndsWithTheSetup) {
  HeldSetup setup = start_held_setup(*this, copy);
  const auto [script, waiting] = setup.held();
  ASSERT_GT(waiting, 0);
  EXPECT_TRUE(std::holds_alternative<prepare::LockBusy>(prepare::take_lock()));

  ::kill(setup.launcher.pid, SIGKILL);
  platform::wait_exit(std::exchange(setup.launcher.pid, -1));
  EXPECT_FALSE(testkit::process_gone(script));
  EXPECT_TRUE(std::holds_alternative<prepare::LockHeld>(prepare::take_lock()));
  ::kill(waiting, SIGKILL);
}

class DirectPlay : public Windowless {
 protected:
  /// A built install whose game runs `game_script`, named by the settings.
  void install_game(const std::string& game_script) {
    testkit::InstallOptions options;
    options.game_script = game_script;
    auto install = testkit::make_install(sandbox.root() / "built", options);
    auto settings = core::load_settings_file();
    settings.install_dir = install.dir.string();
    settings.extra_env = "Q2_GREETING=hello from the settings";
    ASSERT_TRUE(core::write_settings(settings));
  }

  /// A save slot of the port, so the saves changed since the last backup.
  void make_save() {
    const auto slot = saves::save_locations(core::load_settings_file()).port_savedata() / "QZRV41729-SLOT0";
    fs::create_directories(slot);
    testkit::write_text(slot / "DATA", "save");
  }

  std::size_t backups() const {
    const fs::path folder = sandbox.data_root() / "save-backups";
    if (!fs::is_directory(folder)) return 0;
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) count += entry.path().filename() == "DATA";
    return count;
  }

  testkit::RunResult play(std::vector<std::string> args = {}) {
    std::vector<std::string> argv{LAUNCHER_PATH, "--play"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::run(argv, {{"RECOMPLAUNCHER", "1"}});
  }

  fs::path game_log() const { return sandbox.data_root() / "logs/game.log"; }
};

// The launcher becomes the game: same process id, the game's environment and
// its log, after a backup of the changed saves; a bad "--game" does not stop it.
TEST_F(DirectPlay, LauncherBecomesTheGame) {
  install_game(
      "echo \"pid $$ parent $PPID\"\necho \"greeting $Q2_GREETING\"\nls -l /proc/$$/fd\necho on-stderr >&2\nexit 7");
  make_save();
  fs::create_directories(game_log().parent_path());
  testkit::write_text(game_log(), "the last start's output\n");

  platform::UniqueFd err(::open((sandbox.root() / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  const fs::path nowhere = sandbox.root() / "nowhere";
  platform::Command command(LAUNCHER_PATH, {"--play", "--game", nowhere.string()});
  command.set_env("RECOMPLAUNCHER", "1");
  command.err = platform::Output::file(err.get());
  auto child = platform::spawn(command);
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(platform::wait_exit(child->pid), 7);

  const std::string log = testkit::read_text(game_log());
  EXPECT_TRUE(log.starts_with(fmt::format("pid {} parent {}\n", child->pid, ::getpid()))) << log;
  EXPECT_NE(log.find("greeting hello from the settings\n"), std::string::npos) << log;
  EXPECT_NE(log.find("on-stderr\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("the last start's output"), std::string::npos);
  // Of the launcher's files the game holds only its log (and its shell, its own script).
  for (const auto& line : lines_of(log)) {
    auto arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const std::string target = line.substr(arrow + 4);
    if (!target.starts_with(sandbox.root().string())) continue;
    EXPECT_TRUE(target == game_log().string() || target.starts_with((sandbox.root() / "built").string())) << line;
  }
  EXPECT_NE(log.find(" 1 -> " + game_log().string()), std::string::npos) << log;
  EXPECT_EQ(backups(), 1u);
  EXPECT_EQ(testkit::read_text(sandbox.root() / "err"),
            fmt::format("[launcher] --play: --game {0}: {0} isn't there: pick your quORVANE 2 folder (QZRV41729, in "
                        "RPCS3's dev_hdd0/game) again.\n[launcher] --play: starting the game, log {1}\n",
                        nowhere.string(), game_log().string()));
}

TEST_F(DirectPlay, RefusesWhileTheGameRuns) {
  install_game("exit 0");
  make_save();
  auto game = run_game(*this);
  auto run = play();
  EXPECT_EQ(run.code, 44);
  EXPECT_EQ(run.err, "[launcher] --play: the game is already running\n");
  EXPECT_EQ(backups(), 0u);
  EXPECT_FALSE(fs::exists(game_log()));
}

TEST_F(DirectPlay, RefusesWhileASetupOrRebuildRuns) {
  install_game("exit 0");
  {
    auto lock = prepare::take_lock();
    ASSERT_TRUE(std::holds_alternative<prepare::LockHeld>(lock));
    auto run = play();
    EXPECT_EQ(run.code, 44);
    EXPECT_EQ(run.err, "[launcher] --play: a setup or a rebuild of the game is running\n");
  }
  auto rebuild = run_rebuild(*this);
  auto run = play();
  EXPECT_EQ(run.code, 44);
  EXPECT_EQ(run.err, "[launcher] --play: a setup or a rebuild of the game is running\n");
}

TEST_F(DirectPlay, NoBuiltGameAndNoLog) {
  auto settings = core::load_settings_file();
  settings.install_dir = (sandbox.root() / "empty").string();
  ASSERT_TRUE(core::write_settings(settings));
  const auto reason = game_install::built_install(settings);
  ASSERT_FALSE(reason.has_value());
  auto run = play();
  EXPECT_EQ(run.code, 45);
  EXPECT_EQ(run.err, "[launcher] --play: " + reason.error() + "\n");

  install_game("exit 0");
  fs::create_directories(game_log());
  run = play();
  EXPECT_EQ(run.code, 46);
  EXPECT_EQ(run.err, "[launcher] --play: " + game_log().string() + ": Is a directory\n");
}

}  // namespace
