/*
 * Tests how the setup reports failures. It covers exit codes for Failure values, looks_offline on
 * the last output lines, and classify, which maps a script's exit status, missing names, stage and
 * tail to a Failure. It also tests prepare::build_tools, the step that checks the build tools,
 * installs missing packages with Homebrew, then checks again. The BuildTools fixture prepares the
 * port's script, an emulator dev_flash folder and a brew prefix. run_step captures standard output
 * around the step and returns its optional Failure. Tests that could hang run the step on another
 * thread and wait only a bounded time.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "fixtures.h"
#include "prepare/build_tools.h"
#include "prepare/setup_failure.h"
#include "scoped_deadlines.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using prepare::Failure;

// Splits at each newline. Text after the last newline is dropped, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(SetupFailure, ExitCodes) {
  EXPECT_EQ(prepare::exit_code(Failure::copy), 40);
  EXPECT_EQ(prepare::exit_code(Failure::not_built), 45);
  EXPECT_EQ(prepare::exit_code(Failure::launcher), 46);
}

TEST(SetupFailure, LooksOffline) {
  EXPECT_TRUE(prepare::looks_offline({"fine", "curl: (6) Could not resolve host: github.com"}));
  // Matching ignores case: this line has capital letters.
  EXPECT_TRUE(prepare::looks_offline({"ERROR: No Matching Distribution Found for x"}));
  EXPECT_TRUE(prepare::looks_offline({"nodename nor servname provided"}));
  // The signs may span the joined lines only where a line break belongs.
  EXPECT_FALSE(prepare::looks_offline({"could not", "download"}));
  EXPECT_FALSE(prepare::looks_offline({"Traceback", "RuntimeError: boom"}));
  EXPECT_FALSE(prepare::looks_offline({}));
}

// From the table: status 2 with nothing missing is launcher, with only tool names missing is
// missing, and with game among them is copy; patch, toolkit or out make it launcher. Status 1 with
// offline signs is download in the venv or toolkit stage and build in ppu. The game stage gives
// copy for an APP_VER or "NOT QZRV41729" line, and build otherwise. Status -1 is build.
TEST(SetupFailure, ClassifiesAFailedScript) {
  struct Case {
    int status;
    std::vector<std::string> missing;
    std::optional<std::string> stage;
    std::vector<std::string> tail;
    Failure expected;
  };
  const std::vector<std::string> offline{"Could not resolve host: pypi.org"};
  const Case cases[] = {
      {2, {}, std::nullopt, {}, Failure::launcher},
      {2, {"cmake"}, std::nullopt, {}, Failure::missing},
      {2, {"cmake", "game"}, std::nullopt, {}, Failure::copy},
      {2, {"cmake", "patch"}, std::nullopt, {}, Failure::launcher},
      {2, {"toolkit"}, std::nullopt, {}, Failure::launcher},
      {2, {"out"}, std::nullopt, {}, Failure::launcher},
      {1, {}, "venv", offline, Failure::download},
      {1, {}, "toolkit", offline, Failure::download},
      {1, {}, "venv", {"boom"}, Failure::build},
      {1, {}, "ppu", offline, Failure::build},
      {1, {}, "game", {"the copy's APP_VER is 01.00"}, Failure::copy},
      {1, {}, "game", {"This is NOT QZRV41729"}, Failure::copy},
      {1, {}, "game", {"disk full"}, Failure::build},
      {-1, {}, "compile", {}, Failure::build},
      {-1, {}, std::nullopt, {}, Failure::build},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prepare::classify(c.status, c.missing, c.stage, c.tail), c.expected)
        << c.status << " " << c.stage.value_or("none");
  }
}

class BuildTools : public testkit::SandboxTest {
 protected:
  void SetUp() override {
    testkit::use_standin_port(sandbox);
    // ListsWhatIsStillMissing removes this folder, which leads to the firmware message there.
    fs::create_directories(testkit::rpcs3_under(sandbox.home()) / "dev_flash");
    sandbox.set_env("FAKE_BREW_PREFIX", (sandbox.root() / "brew").string());
  }

  /// Runs the step and answers its result with what it wrote.
  std::optional<Failure> run_step(std::string& out,
                                  const fs::path& script = testkit::standin_port() / "quorvane2-lle/tools/rebuild.py") {
    // What prepare::Out writes reaches standard output, which the capture collects.
    prepare::Out writer;
    prepare::Reporter reporter;
    core::Runtime runtime;
    testing::internal::CaptureStdout();
    auto result = prepare::build_tools(writer, reporter, runtime, script);
    out = testing::internal::GetCapturedStdout();
    return result;
  }
};

// Homebrew installs every missing package without asking, then the report is asked again.
TEST_F(BuildTools, InstallsTheMissingPackages) {
  std::string out;
  EXPECT_EQ(run_step(out), std::nullopt) << out;
  auto lines = lines_of(out);
  // Three fixed lines plus ten echoed ones, two for each of the five packages.
  ASSERT_EQ(lines.size(), 13u) << out;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{"progress 0.020 Checking the build tools",
                                      "progress 0.030 Installing the build tools with Homebrew",
                                      "$ brew install sdl2 cmake ninja glslang spirv-cross"}));
  // Homebrew's two streams interleave as they come; standard error loses its tag.
  std::vector<std::string> echoed(lines.begin() + 3, lines.end());
  // Sorted because the two streams' lines arrive in no fixed order.
  std::ranges::sort(echoed);
  EXPECT_EQ(echoed, (std::vector<std::string>{"==> Installing cmake", "==> Installing glslang", "==> Installing ninja",
                                              "==> Installing sdl2", "==> Installing spirv-cross",
                                              "Warning: cmake comes from a fake", "Warning: glslang comes from a fake",
                                              "Warning: ninja comes from a fake", "Warning: sdl2 comes from a fake",
                                              "Warning: spirv-cross comes from a fake"}));
}

// Homebrew leaves a helper running that keeps its output open, as a build
// server would: the step goes on once Homebrew has ended, with all it wrote,
// and leaves the helper alone.
TEST_F(BuildTools, AHelperHoldingHomebrewsOutputIsNotWaitedFor) {
  // The helper writes its process id to this file.
  const fs::path marker = sandbox.root() / "brew-helper";
  sandbox.set_env("FAKE_BREW_HELPER", marker.string());
  std::string out;
  auto step = std::async(std::launch::async, [&] { return run_step(out); });
  // Far beyond the step's moment, far short of the helper's 300 s.
  const bool ended = step.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  pid_t helper = -1;
  if (fs::exists(marker)) std::istringstream(testkit::read_text(marker)) >> helper;
  ASSERT_GT(helper, 1) << "Homebrew left no helper";
  // The helper still running shows the step left it alone.
  EXPECT_FALSE(testkit::process_gone(helper)) << "the helper was stopped";
  ::kill(helper, SIGKILL);
  ASSERT_TRUE(ended) << "the step waited for the helper";
  EXPECT_EQ(step.get(), std::nullopt) << out;
  auto lines = lines_of(out);
  ASSERT_EQ(lines.size(), 13u) << out;
  std::vector<std::string> echoed(lines.begin() + 3, lines.end());
  std::ranges::sort(echoed);
  EXPECT_EQ(echoed, (std::vector<std::string>{"==> Installing cmake", "==> Installing glslang", "==> Installing ninja",
                                              "==> Installing sdl2", "==> Installing spirv-cross",
                                              "Warning: cmake comes from a fake", "Warning: glslang comes from a fake",
                                              "Warning: ninja comes from a fake", "Warning: sdl2 comes from a fake",
                                              "Warning: spirv-cross comes from a fake"}));
}

TEST_F(BuildTools, HomebrewFailing) {
  sandbox.add_fake("brew", "echo '==> Downloading sdl2'\necho 'curl: (6) Could not resolve host: ghcr.io' >&2\nexit 1");
  std::string out;
  // brew's resolve-host error on standard error makes this download. The last line names the
  // packages and the command to run.
  EXPECT_EQ(run_step(out), Failure::download) << out;
  EXPECT_TRUE(out.ends_with(
      "progress 0.030 Homebrew couldn't install sdl2, cmake, ninja, glslang, spirv-cross: run brew install sdl2 cmake "
      "ninja glslang spirv-cross in Terminal to see why.\n"))
      << out;

  sandbox.add_fake("brew", "echo 'Error: no space left'\nexit 1");
  // A failure with no offline sign is missing.
  EXPECT_EQ(run_step(out), Failure::missing) << out;
}

// Whatever still fails is listed, then summed up in one failure line.
TEST_F(BuildTools, ListsWhatIsStillMissing) {
  sandbox.set_env("FAKE_BREW_PREFIX", std::nullopt);
  sandbox.set_env("FAKE_PORT_CHECK_OUTPUT",
                  R"({"checks":[{"level":"ok","name":"python","message":"fine"},)"
                  R"({"level":"fail","name":"disk","message":"20 GB needed"},)"
                  R"({"level":"fail","name":"patch","message":"the toolkit's patch does not apply"}]})");
  std::string out;
  EXPECT_EQ(run_step(out), Failure::launcher);
  // Each failed check becomes a "missing:" line, then all are joined with "; " in one progress
  // line at the step's 0.020. The python check passed, so it is not listed.
  EXPECT_EQ(out,
            "progress 0.020 Checking the build tools\n"
            "missing: disk: 20 GB needed\n"
            "missing: patch: the toolkit's patch does not apply\n"
            "progress 0.020 disk: 20 GB needed; patch: the toolkit's patch does not apply\n");

  // With the emulator folder removed and no report override, the final message asks for the
  // firmware.
  fs::remove_all(testkit::rpcs3_under(sandbox.home()));
  sandbox.set_env("FAKE_PORT_CHECK_OUTPUT", std::nullopt);
  EXPECT_EQ(run_step(out), Failure::missing);
  EXPECT_TRUE(out.ends_with("(with the PS3 firmware: File > Install Firmware), then set the game up again.\n")) << out;
}

// A check that never ends is ended at its deadline, and the step fails as for
// a check that could not be made, which the setup ends with exit code 46.
TEST_F(BuildTools, AHungCheckFailsTheStep) {
  // The check deadline is cut to 2 s for this test.
  testkit::ScopedDeadlines deadlines({.check = std::chrono::seconds(2)});
  const fs::path script = sandbox.root() / "hung-port/quorvane2-lle/tools/rebuild.py";
  fs::create_directories(script.parent_path());
  // The script prints forever and never answers.
  testkit::write_text(script,
                      "import sys, time\nwhile True:\n    sys.stdout.write('x')\n"
                      "    sys.stdout.flush()\n    time.sleep(1)\n");
  std::string out;
  auto step = std::async(std::launch::async, [&] { return run_step(out, script); });
  // Far beyond the deadline; a step that waits for the check is let go by killing it.
  const bool ended = step.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // Killed only if the step is still waiting, so a failing test does not leave the script behind.
  if (!ended) testkit::kill_processes_naming(script.string());
  ASSERT_TRUE(ended) << "the step waited for the check";
  EXPECT_EQ(step.get(), Failure::launcher);
  EXPECT_EQ(out,
            "progress 0.020 Checking the build tools\n"
            "progress 0.020 The build tools couldn't be checked: rebuild.py --check-json: no answer in 2 s\n");
  // After the step returns, the check's process must also go, not run on unseen.
  EXPECT_TRUE(testkit::wait_until([&] { return testkit::processes_naming(script.string()).empty(); }))
      << "the check runs on";
}

}  // namespace
