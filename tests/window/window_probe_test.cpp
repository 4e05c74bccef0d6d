// Runs the probe (the real window shell with the test page) under Xvfb and
// checks what the page saw of the bridge.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "testkit.h"

namespace {

using platform::Json;

struct ProbeRun {
  int code = -1;
  Json findings;
  std::string out;
  std::string log;
};

// The JSON after "<tag> " on its line of the output (discarded when absent).
Json tagged(const std::string& out, std::string_view tag) {
  auto line = out.find(std::string(tag) + " ");
  if (line == std::string::npos) return Json::value_t::discarded;
  line += tag.size() + 1;
  return Json::parse(out.substr(line, out.find('\n', line) - line), nullptr, false);
}

// Starting Xvfb can lose a race for a display number on a busy machine: retry.
ProbeRun run_probe(const testkit::Sandbox& sandbox, std::vector<std::string> command) {
  std::vector<std::string> argv = {"xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp"};
  argv.insert(argv.end(), command.begin(), command.end());
  ProbeRun run;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto result = testkit::run(argv, {{"HOME", sandbox.home().string()},
                                      {"NO_AT_BRIDGE", "1"},
                                      {"GSETTINGS_BACKEND", "memory"},
                                      {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}});
    run.code = result.code;
    run.out = result.out;
    run.log += result.err;
    run.findings = tagged(result.out, "FINDINGS");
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
  EXPECT_EQ(f["frameBridge"], "undefined");
  // A round trip keeps the JSON value exactly, hostile text included.
  EXPECT_EQ(f["echo"], true);
  // A failing command rejects with its plain text, as message and as string.
  EXPECT_EQ(f["fail"], Json({{"ok", false},
                             {"message", "/tmp/x: No space left on device"},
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
  // WebKitGTK gives the page's fields their editing keys: no menu bar on Linux.
  EXPECT_EQ(f["menuBar"], false);
  // A thread that emitted while the window closed, then waited for the main
  // thread after its loop had ended: no crash, no hang, the exit code unchanged.
  const Json after = tagged(run.out, "AFTER");
  ASSERT_TRUE(after.is_object()) << run.out;
  EXPECT_EQ(after["finished"], true);
  EXPECT_EQ(after["waitAnswer"], false);
  EXPECT_GT(after["emitted"].get<int>(), 0);
}

}  // namespace

namespace {

// Dialogs open from the main loop, answer after they close, and the question's
// OK button (with the page's label) is the default. Between them the window's
// icon is changed as the Dock icon is. Ends with a quit code of 7.
TEST(WindowDialogs, AnswersFollowTheButtons) {
  testkit::Sandbox sandbox;
  const ProbeRun run = run_probe(sandbox, {Q2_DIALOG_DRIVER, Q2_PROBE});
  ASSERT_TRUE(run.findings.is_object()) << run.log;
  const Json& f = run.findings;
  ASSERT_FALSE(f.contains("timeout")) << run.log;
  ASSERT_FALSE(f.contains("crashed")) << f.dump(2);
  // The window's icon stands in for the Dock icon: a decoded picture, then the default again.
  EXPECT_EQ(f["iconSet"], Json({{"ok", true}, {"v", nullptr}}));
  EXPECT_EQ(f["iconDefault"], Json({{"ok", true}, {"v", nullptr}}));
  EXPECT_NE(run.out.find("ICON Probe question Return: Icon (48 x 48)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ICON Probe save Return: Icon (32 x 32)"), std::string::npos) << run.out;

  EXPECT_EQ(f["questionReturn"], Json({{"ok", true}, {"v", true}}));
  EXPECT_EQ(f["questionEscape"], Json({{"ok", true}, {"v", false}}));
  EXPECT_EQ(f["save"], Json({{"ok", true}, {"v", (sandbox.home() / "probe-save.zip").string()}}));
  EXPECT_EQ(f["open"], Json({{"ok", true}, {"v", nullptr}}));
  // The page asked to quit with 7.
  EXPECT_EQ(run.code, 7);
}

}  // namespace

namespace {

// Restart starts a new instance with the same arguments, then the first one quits with 0.
TEST(WindowRestart, StartsANewInstanceThenQuits) {
  testkit::Sandbox sandbox;
  const ProbeRun run = run_probe(sandbox, {Q2_RESTART_DRIVER, Q2_PROBE});
  ASSERT_TRUE(run.findings.is_object()) << run.out << run.log;
  ASSERT_FALSE(run.findings.contains("timeout")) << run.log;
  const Json& restart = run.findings["restart"];
  ASSERT_TRUE(restart.is_object()) << run.findings.dump();
  EXPECT_NE(restart["previous"], restart["pid"]);
  EXPECT_NE(run.out.find("FIRST-EXIT 0"), std::string::npos) << run.out;
}

}  // namespace

namespace {

// The launcher's own page in the real window on a fresh home whose settings ask for
// English: the start-up runs to its end (the ready mark), applies the language and
// ends on Advanced > Install (no built game). A reload runs the start-up again, and
// the events emitted before the new page listened reach it, in order.
TEST(WindowPage, StartsUpAndStartsAgainOnReload) {
  testkit::Sandbox sandbox;
  const auto data = sandbox.home() / "Library/Application Support/quorvane2-recomp";
  std::filesystem::create_directories(data);
  testkit::write_text(data / "launcher.json", R"({"uiLang":"en"})");
  const ProbeRun run = run_probe(sandbox, {Q2_PAGE_PROBE});
  ASSERT_TRUE(run.findings.is_object()) << run.out << run.log;
  ASSERT_FALSE(run.findings.contains("timeout")) << "the page never became ready\n" << run.log;
  EXPECT_EQ(run.code, 0);

  const Json& documents = run.findings["documents"];
  ASSERT_EQ(documents.size(), 2u) << run.findings.dump(2);
  for (const Json& page : documents) {
    SCOPED_TRACE(page.dump());
    EXPECT_EQ(page["ready"], true);
    EXPECT_EQ(page["lang"], "en");
    EXPECT_EQ(page["homeNav"], "Home");
    EXPECT_EQ(page["views"], Json::array({"view-advanced"}));
    EXPECT_EQ(page["nav"], Json::array({"advanced"}));
    EXPECT_EQ(page["panels"], Json::array({"tab-install"}));
    EXPECT_EQ(page["notInstalledShown"], true);
    EXPECT_EQ(page["clipped"], Json::array());
  }
  EXPECT_EQ(documents[0]["rebuildLog"], "");
  EXPECT_EQ(documents[1]["rebuildLog"], "held line 1\nheld line 2");
  // Each document ran the start-up sequence.
  const Json& calls = run.findings["calls"];
  EXPECT_EQ(calls["get_settings"], 2);
  EXPECT_EQ(calls["get_status"], 2);
  EXPECT_EQ(calls["take_play_request"], 2);
}

}  // namespace
