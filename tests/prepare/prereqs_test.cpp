/*
 * Tests prepare::prereqs, which runs rebuild.py --check-json with Python and merges the script's
 * JSON check list with the launcher's own xcode-clt check. From the failed checks it derives the
 * Homebrew packages to install, the clt, rpcs3 and firmware flags, and an overall ok. The fixture
 * sets up the sandbox's port; run() chooses whether the tools are present and what the script
 * prints through FAKE_PORT_CHECK_OUTPUT. Other tests cover unreadable and non-UTF-8 reports,
 * answers given before any check runs, and JSON key order.
 */
#include "prepare/prereqs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/utf8.h"
#include "testkit.h"
#include "tools/tools.h"

namespace {

namespace fs = std::filesystem;
using prepare::CheckItem;
using prepare::Prereqs;

// The report the stand-in script is made to print.
std::string report_of(const std::vector<CheckItem>& checks) {
  // Wraps the items, each in its to_json form, as {"checks": [...]}.
  platform::Json list = platform::Json::array();
  for (const auto& check : checks) list.push_back(prepare::to_json(check));
  return platform::Json{{"checks", list}}.dump();
}

class PrereqsTest : public testkit::SandboxTest {
 protected:
  void SetUp() override { testkit::use_standin_port(sandbox); }

  Prereqs run(bool clt, const std::string& script_output) {
    // clt is passed on to say whether the tools count as present; the script's path is then found
    // by rebuild_script_in.
    testkit::use_standin_port(sandbox, clt);
    sandbox.set_env("FAKE_PORT_CHECK_OUTPUT", script_output);
    return prepare::prereqs(tools::rebuild_script_in(std::nullopt));
  }

  std::vector<std::string> names(const Prereqs& report) {
    std::vector<std::string> found;
    for (const auto& check : report.checks) found.push_back(check.name);
    return found;
  }
};

TEST_F(PrereqsTest, TheScriptsChecksFollowAndReplaceTheLaunchers) {
  // Without the tools and with the script's own "xcode-clt" at level ok.
  auto report = run(false, report_of({{"ok", "python", "3.12"}, {"ok", "xcode-clt", "found"}}));
  // The script's non-empty list replaces the launcher's check outright, and ok holds because
  // nothing failed.
  EXPECT_EQ(report.checks, (std::vector<CheckItem>{{"ok", "python", "3.12"}, {"ok", "xcode-clt", "found"}}));
  EXPECT_TRUE(report.ok);
  EXPECT_FALSE(report.clt) << "only a failed line changes clt";
  EXPECT_FALSE(report.error);

  // An empty list leaves the launcher's own check in place.
  report = run(false, report_of({}));
  // With an empty list and no tools, only the launcher's failing xcode-clt line remains and ok is
  // false. With the tools present there is no launcher line at all.
  EXPECT_EQ(names(report), std::vector<std::string>{"xcode-clt"});
  EXPECT_FALSE(report.ok);
  report = run(true, report_of({}));
  EXPECT_TRUE(report.checks.empty());
  EXPECT_TRUE(report.ok);
}

TEST_F(PrereqsTest, FailedChecksNameWhatToFix) {
  struct Case {
    std::vector<CheckItem> checks;
    std::vector<std::string> brew_missing;
    bool clt;
    bool rpcs3_missing;
    bool firmware_missing;
    bool ok;
  };
  const Case cases[] = {
      {{{"fail", "python", ""}}, {"python@3.12"}, true, false, false, false},
      {{{"fail", "cmake", ""}, {"fail", "ninja", ""}, {"fail", "cmake", ""}},
       {"cmake", "ninja"},
       true,
       false,
       false,
       false},
      {{{"fail", "spirv-cross", ""}, {"fail", "sdl2", ""}, {"fail", "glslang", ""}},
       {"spirv-cross", "sdl2", "glslang"},
       true,
       false,
       false,
       false},
      {{{"fail", "git", ""}}, {}, false, false, false, false},
      {{{"fail", "compiler", ""}}, {}, false, false, false, false},
      {{{"fail", "rpcs3", ""}, {"fail", "firmware", ""}}, {}, true, true, true, false},
      {{{"FAIL", "cmake", ""}, {"warn", "ninja", ""}, {"optional", "sdl2", ""}}, {}, true, false, false, true},
      {{{"fail", "Cmake", ""}, {"fail", "cmake ", ""}}, {}, true, false, false, false},
  };
  for (const auto& c : cases) {
    const auto report = run(true, report_of(c.checks));
    // The case's report text is attached to any failure inside this loop.
    SCOPED_TRACE(report_of(c.checks));
    EXPECT_EQ(report.checks, c.checks);
    EXPECT_EQ(report.brew_missing, c.brew_missing);
    EXPECT_EQ(report.clt, c.clt);
    EXPECT_EQ(report.rpcs3_missing, c.rpcs3_missing);
    EXPECT_EQ(report.firmware_missing, c.firmware_missing);
    EXPECT_EQ(report.ok, c.ok);
    EXPECT_FALSE(report.error);
  }
}

// Each output is malformed in one way. The cases are: empty, not JSON, no checks key, an item
// without message, a non-string message, two documents, a duplicate key, checks not a list, and a
// bare list. stderr_text is what the script is expected to write on standard error.
TEST_F(PrereqsTest, AnUnreadableReportIsAnErrorWithTheScriptsStandardError) {
  const std::string stderr_text = "check output replaced for a test";
  const std::string cases[] = {
      "",
      "not json",
      R"({"other": []})",
      R"({"checks": [{"level": "ok", "name": "python"}]})",
      R"({"checks": [{"level": "ok", "name": "python", "message": 3}]})",
      R"({"checks": []} {"checks": []})",
      R"({"checks": [], "checks": []})",
      R"({"checks": {}})",
      "[]",
  };
  for (const auto& output : cases) {
    const auto report = run(false, output);
    SCOPED_TRACE(output);
    ASSERT_TRUE(report.error);
    EXPECT_TRUE(report.error->starts_with("rebuild.py --check-json: ")) << *report.error;
    EXPECT_TRUE(report.error->ends_with(" " + stderr_text)) << *report.error;
    // On error the launcher's own xcode-clt check stays in the report.
    EXPECT_EQ(names(report), std::vector<std::string>{"xcode-clt"});
    EXPECT_FALSE(report.ok);
    EXPECT_TRUE(report.brew_missing.empty());
  }
  // Extra keys in the object and in an item are skipped; trailing white space is fine.
  const auto fine = run(true, R"({"version": 2, "checks": [{"level": "ok", "name": "a", "message": "b", "x": 1}]})"
                              "\n\n");
  EXPECT_FALSE(fine.error);
  EXPECT_EQ(fine.checks, (std::vector<CheckItem>{{"ok", "a", "b"}}));
}

// The reader's description quotes what it read; the reply must stay UTF-8.
TEST_F(PrereqsTest, AReportThatIsNotUtf8GivesAnErrorThatIs) {
  // A script the test writes itself, at the port's path, printing bytes that are not UTF-8 on both
  // streams.
  const fs::path script = sandbox.root() / "port/quorvane2-lle/tools/rebuild.py";
  fs::create_directories(script.parent_path());
  testkit::write_text(script,
                      "import sys\nsys.stdout.buffer.write(b'\\xff\\xfe')\nsys.stderr.buffer.write(b'bad \\xff')\n");
  const auto report = prepare::prereqs(script);
  ASSERT_TRUE(report.error);
  EXPECT_TRUE(platform::is_utf8(*report.error)) << *report.error;
  // The bad byte in standard error comes back as the UTF-8 replacement character.
  EXPECT_TRUE(report.error->ends_with(" bad \xEF\xBF\xBD")) << *report.error;
  EXPECT_NO_THROW(prepare::to_json(report).dump());
}

TEST_F(PrereqsTest, EarlyAnswers) {
  // No script: no check line, whatever the tools.
  testkit::use_standin_port(sandbox, false);
  // With no script there is no check line, yet the Homebrew path is still found.
  auto report = prepare::prereqs(std::nullopt);
  EXPECT_EQ(report.error, "rebuild.py not found");
  EXPECT_TRUE(report.checks.empty());
  EXPECT_FALSE(report.script);
  EXPECT_EQ(report.homebrew, (sandbox.fakes() / "brew").string());

  const auto script = tools::rebuild_script_in(std::nullopt);
  ASSERT_TRUE(script);
  // Removing python3.12 leaves nothing to run the script with.
  sandbox.remove_fake("python3.12");
  report = prepare::prereqs(script);
  EXPECT_EQ(report.error, "no Python to run the checks yet");
  EXPECT_EQ(report.script, script->string());
  EXPECT_EQ(names(report), std::vector<std::string>{"xcode-clt"});

  // A Python that cannot be started.
  testkit::write_text(sandbox.fakes() / "python3.12", "#!/bin/sh\n");
  // Read-only permission leaves the file impossible to execute; the error is its path plus the
  // system's message.
  fs::permissions(sandbox.fakes() / "python3.12", fs::perms::owner_read);
  report = prepare::prereqs(script);
  EXPECT_EQ(report.error, (sandbox.fakes() / "python3.12").string() + ": Permission denied");
  EXPECT_FALSE(report.ok);
}

TEST_F(PrereqsTest, JsonKeepsTheKeyOrder) {
  Prereqs report;
  report.clt = true;
  report.script = "/p/rebuild.py";
  report.checks = {{"fail", "cmake", "missing"}};
  report.brew_missing = {"cmake"};
  const platform::Json expected =
      platform::parse_strict(
          R"({"os":"macos","arch":"aarch64","supported":true,"clt":true,"homebrew":null,"script":"/p/rebuild.py",)"
          R"("checks":[{"level":"fail","name":"cmake","message":"missing"}],"brewMissing":["cmake"],)"
          R"("rpcs3Missing":false,"firmwareMissing":false,"ok":false,"error":null})")
          .value();
  // Comparing dumped text rather than values makes the key order part of the check.
  EXPECT_EQ(prepare::to_json(report).dump(), expected.dump());
}

}  // namespace
