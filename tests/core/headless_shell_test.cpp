/*
 * Tests shell::HeadlessShell with its run loop on a thread of its own. Closures are posted or
 * waited on through core::run_on_main_and_wait, and quit ends the loop with a code. The tests
 * check that events are recorded in order with rising seq numbers, that dialogs answer from a
 * scripted callback, and that the resource folder, dock icons and the restart request are kept.
 * The last test goes through the harness to show how calls are routed past the window's capability
 * check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/shell.h"
#include "harness.h"
#include "shell/headless/headless_shell.h"
#include "testkit.h"

namespace {

using platform::Json;

TEST(HeadlessShell, RunsClosuresOnItsLoopUntilQuit) {
  shell::HeadlessShell shell;
  std::thread::id loop_thread;
  std::thread::id ran_on;
  std::thread loop([&] {
    loop_thread = std::this_thread::get_id();
    // run returns the code later passed to quit.
    EXPECT_EQ(shell.run(), 7);
  });
  EXPECT_FALSE(shell.on_main_thread());
  // Returns true only when the closure has run on the loop thread.
  bool ran = core::run_on_main_and_wait(shell, [&] {
    ran_on = std::this_thread::get_id();
    // Waiting from the main thread itself runs at once instead of deadlocking.
    EXPECT_TRUE(shell.on_main_thread());
    // A nested wait from the loop thread runs its closure at once and answers true.
    EXPECT_TRUE(core::run_on_main_and_wait(shell, [] {}));
  });
  EXPECT_TRUE(ran);
  shell.quit(7);
  loop.join();
  EXPECT_EQ(ran_on, loop_thread);
  EXPECT_EQ(shell.quit_code(), 7);

  // The loop is gone: nothing runs any more and waiting fails cleanly.
  bool late = false;
  // Once the loop has ended, post_to_main refuses with false and the closure is dropped.
  EXPECT_FALSE(shell.post_to_main([&] { late = true; }));
  EXPECT_FALSE(core::run_on_main_and_wait(shell, [&] { late = true; }));
  EXPECT_FALSE(late);
}

TEST(HeadlessShell, WaiterIsReleasedWhenItsClosureIsDroppedAtQuit) {
  shell::HeadlessShell shell;
  std::promise<void> blocked;
  std::promise<void> release;
  std::thread loop([&] { shell.run(); });
  shell.post_to_main([&] {
    blocked.set_value();
    // Blocks the loop, so anything queued after this closure stays queued.
    release.get_future().wait();
  });
  blocked.get_future().wait();
  // Queued behind the blocked closure; the loop quits before reaching it.
  auto waited = std::async(std::launch::async, [&] { return core::run_on_main_and_wait(shell, [] { FAIL(); }); });
  // Let the waiter queue its closure (were it later, posting fails: false all the same).
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // quit comes before release, so the loop stops after the blocked closure without running the
  // queued one; the waiter then gets false rather than hanging.
  shell.quit(0);
  release.set_value();
  loop.join();
  EXPECT_FALSE(waited.get());
}

TEST(HeadlessShell, RecordsEventsInOrderWithPayloads) {
  shell::HeadlessShell shell;
  std::vector<std::string> sunk;
  shell.set_event_sink([&](const shell::Event& event) { sunk.push_back(event.name); });
  std::thread loop([&] { shell.run(); });
  std::thread worker([&] {
    // Events come from a thread other than the loop's; the test expects them kept in emit order.
    for (int i = 0; i < 100; ++i) shell.emit("rebuild-line", Json(std::to_string(i)));
    shell.emit("rebuild-exit", Json(-1));
    shell.emit("report-changed", Json(nullptr));
    shell.emit("update-progress", Json{{"downloaded", 1}, {"total", 2}, {"phase", "download"}});
  });
  worker.join();
  // One round trip through the loop before quit; the test then expects every event to have reached
  // the sink.
  ASSERT_TRUE(core::run_on_main_and_wait(shell, [] {}));
  shell.quit(0);
  loop.join();

  auto events = shell.events();
  // 100 rebuild lines plus the exit, report and progress events make 103.
  ASSERT_EQ(events.size(), 103u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(events[i].name, "rebuild-line");
    EXPECT_EQ(events[i].payload, Json(std::to_string(i)));
  }
  EXPECT_EQ(events[100].payload, Json(-1));
  EXPECT_EQ(events[101].name, "report-changed");
  // The expected dump keeps the keys in the order they were built, not sorted.
  EXPECT_EQ(events[102].payload.dump(), R"({"downloaded":1,"total":2,"phase":"download"})");
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_LT(events[i - 1].seq, events[i].seq);
  EXPECT_EQ(sunk.size(), events.size());
}

TEST(HeadlessShell, DialogsDockIconAndRestartAreScripted) {
  shell::HeadlessShell shell;
  // With no dialog answer set, every dialog answers null.
  EXPECT_EQ(shell.dialog("open", Json::object()), Json(nullptr));
  shell.set_dialog_answer([](std::string_view kind, const Json& options) -> Json {
    if (kind == "open") return "/picked/" + options.value("title", std::string());
    return true;
  });
  EXPECT_EQ(shell.dialog("open", {{"title", "copy"}}), Json("/picked/copy"));
  EXPECT_EQ(shell.dialog("message", Json::object()), Json(true));

  EXPECT_EQ(shell.resource_dir(), std::nullopt);
  shell.set_resource_dir("/bundle/Contents/Resources");
  EXPECT_EQ(shell.resource_dir(), std::filesystem::path("/bundle/Contents/Resources"));

  const platform::RgbaImage picture{.data = {1, 2, 3, 4}, .width = 1, .height = 1};
  // Both a picture and a reset to the default answer nullopt; dock_icons records each call in
  // order.
  EXPECT_EQ(shell.set_dock_icon(picture), std::nullopt);
  EXPECT_EQ(shell.set_dock_icon(std::nullopt), std::nullopt);
  EXPECT_EQ(shell.dock_icons(), (std::vector<std::optional<platform::RgbaImage>>{picture, std::nullopt}));

  EXPECT_FALSE(shell.restart_requested());
  shell.restart();
  EXPECT_TRUE(shell.restart_requested());
  // With a restart requested, run returns 0 on this thread even though quit was never called.
  EXPECT_EQ(shell.run(), 0);
}

// Calls reach the core as the window's do: the shell's own names after the
// window's capability check, dialogs answered by the test, the rest routed.
TEST(HeadlessShell, ShellNamesPassTheWindowsCapabilityCheck) {
  Harness h;
  h.shell.set_dialog_answer(
      [](std::string_view kind, const Json& options) -> Json { return std::string(kind) + " " + options.dump(); });
  // An empty table, so only shell-level names can succeed and get_status is not found.
  const std::vector<core::Command> table;
  struct Case {
    const char* name;
    Json args;
    core::Result answer;
  };
  const Case cases[] = {
      {"plugin:dialog|open", {{"directory", true}}, Json(R"(open {"directory":true})")},
      {"plugin:dialog|message", {{"message", "Sure?"}}, Json(R"(message {"message":"Sure?"})")},
      {"plugin:updater|check", Json::object(), std::unexpected("plugin:updater|check not allowed")},
      {"plugin:window|title", Json::object(),
       std::unexpected("plugin:window|title is not provided by the launcher's window")},
      {"get_status", Json::object(), std::unexpected("command get_status not found")},
  };
  for (const auto& c : cases) {
    // A refused call still answers; the refusal is the error in its result, not a missing answer.
    auto answer = h.call(table, c.name, c.args);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->result, c.answer) << c.name;
  }
}

}  // namespace
