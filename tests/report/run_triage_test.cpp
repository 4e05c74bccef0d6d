#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <sstream>
#include <string>

#include "platform/programs.h"
#include "report/triage.h"
#include "scoped_cwd.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

// A fake port checkout under QUORVANE2_REPO; Debian's python3 runs its script
// because the fake xcode-select says the Command Line Tools are there.
class RunTriage : public testkit::SandboxTest {
 protected:
  void SetUp() override {
    sandbox.set_env("QUORVANE2_REPO", repo.string());
    sandbox.set_env("FAKE_CLT_DIR", sandbox.root().string());
    // Debian's python3, not a version manager's shims that may sit earlier on PATH.
    sandbox.set_env("PATH", sandbox.fakes().string() + ":/usr/bin:/bin");
    fs::create_directories(report);
  }

  void script(std::string_view python) {
    fs::create_directories(script_path().parent_path());
    testkit::write_text(script_path(), python);
  }

  fs::path script_path() const { return repo / "quorvane2-lle/tools/log_triage.py"; }

  fs::path repo = sandbox.root() / "repo";
  fs::path report = sandbox.root() / "reports/20250301-142611";
};

TEST_F(RunTriage, ScriptGetsTheReportAndWritesTheResult) {
  script(R"(import sys, os, pathlib
assert sys.flags.isolated
assert sys.argv[2] == "--quiet", sys.argv
pathlib.Path(sys.argv[1], "triage.json").write_text('{"summary":{"errors":2}}')
print("chatter on stdout")
)");
  auto ran = report::run_triage(std::nullopt, report);
  ASSERT_TRUE(ran) << ran.error();
  auto triage = report::read_triage(report);
  ASSERT_TRUE(triage);
  EXPECT_EQ(triage->errors, 2u);
}

// The script gets the report folder absolute: a relative one could read as an option.
TEST_F(RunTriage, TheReportGoesInAbsolute) {
  script(R"(import os, sys, pathlib
if not os.path.isabs(sys.argv[1]): sys.exit("relative: " + sys.argv[1])
pathlib.Path(sys.argv[1], "triage.json").write_text('{"summary":{"errors":3}}')
)");
  fs::create_directories(sandbox.root() / "-r");
  testkit::ScopedCwd cwd(sandbox.root());
  auto ran = report::run_triage(std::nullopt, "-r");
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(report::read_triage(sandbox.root() / "-r")->errors, 3u);
}

TEST_F(RunTriage, FailuresAnswerTheirMessage) {
  struct Case {
    const char* what;
    std::string python;
    std::string message;
  };
  const Case cases[] = {
      {"two error lines, status 2", "import sys\nsys.stderr.write('first line\\nsecond line\\r\\n\\n  ')\nsys.exit(2)",
       "log_triage.py: second line"},
      {"nothing on stderr", "import sys\nsys.exit(1)", "log_triage.py: failed"},
      {"killed by a signal", "import os, signal\nos.kill(os.getpid(), signal.SIGKILL)", "log_triage.py: failed"},
      {"a signal after a message",
       "import os, sys, signal\nsys.stderr.write('Traceback\\nboom\\n')\nsys.stderr.flush()\n"
       "os.kill(os.getpid(), signal.SIGTERM)",
       "log_triage.py: boom"},
      {"invalid bytes", "import sys\nsys.stderr.buffer.write(b'bad \\xff byte')\nsys.exit(3)",
       "log_triage.py: bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) {
    script(c.python);
    auto ran = report::run_triage(std::nullopt, report);
    ASSERT_FALSE(ran) << c.what;
    EXPECT_EQ(ran.error(), c.message) << c.what;
  }
}

// The script leaves a helper running that holds its output: the run ends with
// the script, and the helper is left alone; a helper that writes without end
// holds up nothing either, and what it writes fails nothing.
TEST_F(RunTriage, AHelperHoldingTheOutputHoldsUpNothing) {
  const fs::path flood = sandbox.root() / "flood.py";
  testkit::write_text(flood,
                      "import sys, time\nwhile True:\n    sys.stdout.write('x' * 65536)\n"
                      "    sys.stderr.write('y' * 65536)\n    sys.stdout.flush()\n    time.sleep(0.01)\n");
  struct Case {
    const char* what;
    std::string helper;  // the helper's command line, as a Python list
    bool lives_on;       // a helper that writes ends by itself once nobody reads
  };
  const Case cases[] = {
      {"silent", R"(["sleep", "300"])", true},
      {"writing without end", "[sys.executable, \"" + flood.string() + "\"]", false},
  };
  const fs::path marker = sandbox.root() / "helper";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(marker);
    script("import pathlib, subprocess, sys\nhelper = subprocess.Popen(" + c.helper + ")\npathlib.Path(\"" +
           marker.string() +
           "\").write_text(str(helper.pid))\n"
           "pathlib.Path(sys.argv[1], 'triage.json').write_text('{\"summary\":{\"errors\":4}}')\nprint('done')\n");
    // Run aside, so that a run that waits for the helper fails the test instead of hanging it.
    auto run = std::async(std::launch::async, [&] { return report::run_triage(std::nullopt, report); });
    // Far beyond the grace after the script's end, far short of the helper's.
    const bool returned = run.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    pid_t helper = -1;
    if (testkit::wait_until([&] { return fs::exists(marker); }))
      std::istringstream(testkit::read_text(marker)) >> helper;
    ASSERT_GT(helper, 1);
    if (c.lives_on) EXPECT_FALSE(testkit::process_gone(helper)) << "the helper was stopped";
    ::kill(helper, SIGKILL);
    ASSERT_TRUE(returned) << "the run waited for the helper";
    const auto ran = run.get();
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(report::read_triage(report)->errors, 4u);
  }
}

TEST_F(RunTriage, MissingScriptOrPython) {
  EXPECT_EQ(report::run_triage(std::nullopt, report).error(), "log_triage.py not found (rebuild or update the app)");
  // A folder at the script's name is no script.
  fs::create_directories(script_path());
  EXPECT_EQ(report::run_triage(std::nullopt, report).error(), "log_triage.py not found (rebuild or update the app)");
  fs::remove(script_path());

  script("raise SystemExit(0)");
  platform::Programs programs = sandbox.fake_programs();
  programs.system_bins = {};
  platform::set_programs(programs);
  sandbox.set_env("PATH", sandbox.fakes().string());
  EXPECT_EQ(report::run_triage(std::nullopt, report).error(),
            "no Python 3 found (Advanced > Install lists what is missing)");
}

TEST_F(RunTriage, ScriptFromTheResourceFolder) {
  sandbox.set_env("QUORVANE2_REPO", std::nullopt);
  const fs::path resources = sandbox.root() / "App.app/Contents/Resources";
  fs::create_directories(resources / "port/quorvane2-lle/tools");
  testkit::write_text(resources / "port/quorvane2-lle/tools/log_triage.py", "import sys\nsys.exit('from resources')");
  EXPECT_EQ(report::run_triage(resources, report).error(), "log_triage.py: from resources");
}

TEST_F(RunTriage, BuildMachineSourcesOnlyOutsideABundle) {
  const fs::path sources = sandbox.root() / "src/launcher/src";
  const fs::path resources = sandbox.root() / "Resources";
  const fs::path repo_script = repo / "quorvane2-lle/tools/log_triage.py";
  const fs::path built = sandbox.root() / "src/launcher/src/../../quorvane2-lle/tools/log_triage.py";
  const fs::path bundled = resources / "port/quorvane2-lle/tools/log_triage.py";

  using Paths = std::vector<fs::path>;
  EXPECT_EQ(report::triage_candidates(resources, sources, false), (Paths{repo_script, built, bundled}));
  EXPECT_EQ(report::triage_candidates(resources, sources, true), (Paths{repo_script, bundled}));
  sandbox.set_env("QUORVANE2_REPO", std::nullopt);
  EXPECT_EQ(report::triage_candidates(std::nullopt, sources, true), Paths{});

  // The settings' install names its port folder.
  const fs::path install = sandbox.root() / "install";
  fs::create_directories(install);
  testkit::write_text(install / "install.json", R"({"port_dir": "/ports/q2"})");
  fs::create_directories(sandbox.data_root());
  testkit::write_text(sandbox.data_root() / "launcher.json", R"({"installDir": ")" + install.string() + R"("})");
  EXPECT_EQ(report::triage_candidates(std::nullopt, sources, true), Paths{"/ports/q2/tools/log_triage.py"});
}

}  // namespace
