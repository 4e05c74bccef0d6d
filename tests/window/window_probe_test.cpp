// Runs the probe (the real window shell with the test page) under Xvfb and
// checks what the page saw of the bridge.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.h"
#include "testkit.h"

namespace {

using platform::Json;

struct ProbeRun {
  int code = -1;
  Json findings;
  std::string log;
};

// Starting Xvfb can lose a race for a display number on a busy machine: retry.
ProbeRun run_probe(const testkit::Sandbox& sandbox, std::vector<std::string> command) {
  std::vector<std::string> argv = {"xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp"};
  argv.insert(argv.end(), command.begin(), command.end());
  ProbeRun run;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto result = testkit::run(argv,
                               {{"HOME", sandbox.home().string()},
                                {"NO_AT_BRIDGE", "1"},
                                {"GSETTINGS_BACKEND", "memory"},
                                {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}});
    run.code = result.code;
    run.log += result.err;
    auto line = result.out.find("FINDINGS ");
    if (line == std::string::npos) continue;
    auto end = result.out.find('\n', line);
    run.findings = Json::parse(result.out.substr(line + 9, end - line - 9), nullptr, false);
    if (!run.findings.is_discarded()) return run;
  }
  return run;
}

TEST(WindowBridge, PageSeesEveryBehaviour) {
  testkit::Sandbox sandbox;
  const ProbeRun run = run_probe(sandbox, {Q2_PROBE});
  ASSERT_TRUE(run.findings.is_object()) << run.log;
  const Json& f = run.findings;
  ASSERT_FALSE(f.contains("timeout")) << run.log;
  ASSERT_FALSE(f.contains("crashed")) << f.dump(2);
  EXPECT_EQ(run.code, 0);

  EXPECT_EQ(f["bridge"], true);
  EXPECT_EQ(f["bridgeFixed"], true);
  // A round trip keeps the JSON value exactly, hostile text included.
  EXPECT_EQ(f["echo"], true);
  // A failing command rejects with its plain text, as message and as string.
  EXPECT_EQ(f["fail"], Json({{"ok", false}, {"message", "/tmp/x: No space left on device"},
                             {"text", "/tmp/x: No space left on device"}}));
  EXPECT_EQ(f["unknown"]["ok"], false);
  EXPECT_EQ(f["unknown"]["message"], "command no_such_command not found");
  // The update service's names are refused by the capability check.
  EXPECT_EQ(f["updater"]["ok"], false);
  EXPECT_EQ(f["updater"]["message"], "plugin:updater|check not allowed");
  EXPECT_EQ(f["notProvided"]["message"], "plugin:window|title is not provided by the launcher's window");
  EXPECT_EQ(f["badArgs"]["message"], "echo: the arguments must be an object");
  // Events from a worker thread: all of them, in order.
  EXPECT_EQ(f["ticks"], Json({{"reply", 300}, {"received", 300}, {"ordered", true}}));
  // A main command's reply is ahead of the events its thread emits afterwards.
  EXPECT_EQ(f["eventsBeforeReply"], 0);
  EXPECT_EQ(f["spawnedLater"], 20);
  // Emitted before the page existed: held, then delivered.
  EXPECT_EQ(f["early"], Json::array({"before the page"}));
  // The policy blocks inline script and eval.
  EXPECT_EQ(f["inlineRan"], false);
  EXPECT_EQ(f["eval"], "blocked");
  const auto& violations = f["violations"];
  EXPECT_NE(std::find(violations.begin(), violations.end(), "script-src-elem"), violations.end()) << violations.dump();
  // Data-URL pictures are allowed; connections to other origins are not.
  EXPECT_EQ(f["dataImage"], true);
  EXPECT_EQ(f["fetchElsewhere"], "refused");
  EXPECT_NE(std::find(violations.begin(), violations.end(), "connect-src"), violations.end()) << violations.dump();
}

}  // namespace

namespace {

// Dialogs open from the main loop, answer after they close, and the question's
// OK button (with the page's label) is the default. Ends with a quit code of 7.
TEST(WindowDialogs, AnswersFollowTheButtons) {
  testkit::Sandbox sandbox;
  const ProbeRun run = run_probe(sandbox, {Q2_DIALOG_DRIVER, Q2_PROBE});
  ASSERT_TRUE(run.findings.is_object()) << run.log;
  const Json& f = run.findings;
  ASSERT_FALSE(f.contains("timeout")) << run.log;
  ASSERT_FALSE(f.contains("crashed")) << f.dump(2);
  EXPECT_EQ(f["questionReturn"], Json({{"ok", true}, {"v", true}}));
  EXPECT_EQ(f["questionEscape"], Json({{"ok", true}, {"v", false}}));
  EXPECT_EQ(f["save"], Json({{"ok", true}, {"v", (sandbox.home() / "probe-save.zip").string()}}));
  EXPECT_EQ(f["open"], Json({{"ok", true}, {"v", nullptr}}));
  // The page asked to quit with 7.
  EXPECT_EQ(run.code, 7);
}

}  // namespace
