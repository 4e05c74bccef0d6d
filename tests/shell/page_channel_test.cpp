// The page's channel every shell shares: the capability check and the shell's
// own "plugin:" names, replies ahead of the events emitted after them, events
// held until the page listens, and replies dropped once their document is gone.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/app.h"
#include "core/app_state.h"
#include "core/router.h"
#include "core/runtime.h"
#include "core/shell.h"
#include "shell/page_channel.h"

namespace shell {
namespace {

using platform::Json;
using Lines = std::vector<std::string>;

/// A main loop on the test's own thread, turned by hand; events go to `channel`.
class HandLoop final : public core::Shell {
 public:
  PageChannel* channel = nullptr;

  void emit(std::string_view event, Json payload) override {
    post_to_main(
        [this, name = std::string(event), payload = std::move(payload)] { channel->deliver_event(name, payload); });
  }
  bool post_to_main(std::function<void()> fn) override {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(fn));
    return true;
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == m_main; }

  /// Runs what is queued, in order, until nothing is left.
  void turn() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) return;
        fn = std::move(m_queue.front());
        m_queue.pop_front();
      }
      fn();
    }
  }

  void quit(int) override {}
  void restart() override {}
  std::optional<std::filesystem::path> resource_dir() const override { return std::nullopt; }
  std::optional<std::string> set_dock_icon(const std::optional<platform::RgbaImage>&) override { return std::nullopt; }
  std::string bundle_identifier() const override { return "test"; }
  std::string version() const override { return "0"; }

 private:
  const std::thread::id m_main = std::this_thread::get_id();
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_queue;
};

/// The page: one line per message that reached it, in order. Dialogs answer
/// `dialog_answer` at once, or wait in `pending_dialogs` while it is unset.
class Page final : public PageTransport {
 public:
  Lines seen;
  std::optional<Json> dialog_answer = Json("/picked");
  std::vector<core::Reply> pending_dialogs;

  void send_event(const std::string& name, const Json& payload) override {
    seen.push_back(fmt::format("event {} {}", name, payload.dump()));
  }
  void serve_dialog(Dialog dialog, const Json& args, core::Reply reply) override {
    seen.push_back(fmt::format("dialog {} {}", dialog_name(dialog), args.dump()));
    if (dialog_answer) {
      reply(*dialog_answer);
    } else {
      pending_dialogs.push_back(std::move(reply));
    }
  }
};

class PageChannelTest : public testing::Test {
 protected:
  PageChannelTest() { loop.channel = &channel; }
  // Tasks still running may reply through the channel.
  ~PageChannelTest() override { runtime.join(); }

  /// The page sends call `id` to `target`; its reply joins the page's lines.
  void call_on(PageChannel& target, std::uint64_t id, std::string cmd, Json args = Json::object(),
               std::optional<std::string> problem = std::nullopt) {
    target.receive(PageCall{id, std::move(cmd), std::move(args), std::move(problem)}, commands, app,
                   [this, id](const core::Result& result) {
                     EXPECT_TRUE(loop.on_main_thread()) << "reply " << id;
                     page.seen.push_back(result ? fmt::format("reply {} {}", id, result->dump())
                                                : fmt::format("reply {} error {}", id, result.error()));
                   });
  }
  void call(std::uint64_t id, std::string cmd, Json args = Json::object()) {
    call_on(channel, id, std::move(cmd), std::move(args));
  }
  void listen(std::uint64_t id, std::string event) { call(id, "plugin:event|listen", {{"event", std::move(event)}}); }

  /// The lines the page has seen since the last look.
  Lines seen() { return std::exchange(page.seen, {}); }

  HandLoop loop;
  Page page;
  core::AppState state;
  core::Runtime runtime;
  core::App app{loop, state, runtime};
  std::vector<core::Command> commands;
  PageChannel channel{loop, page, "main", EventHolding::until_listened};
};

TEST_F(PageChannelTest, AReplyComesBeforeTheEventsItsCommandsThreadsEmitAfterIt) {
  commands = {
      {"emit_then_answer", core::Runs::main,
       [](const core::Args&, core::App& a) -> core::Result {
         // Emitted before the body answers; the page still gets the reply first.
         std::thread worker([&a] { a.shell.emit("test-event", Json{{"from", "worker"}}); });
         worker.join();
         return Json("answered");
       }},
      {"answer_in_task", core::Runs::task,
       [](const core::Args&, core::App& a) -> core::Result {
         a.shell.emit("test-event", Json("before the task's reply"));
         return Json("from a task");
       }},
  };
  listen(1, "test-event");
  call(2, "emit_then_answer");
  call(3, "answer_in_task");
  runtime.join();
  loop.turn();
  // A task answers off the main thread: its reply queues behind what it emitted.
  EXPECT_EQ(seen(), (Lines{"reply 1 1", R"(reply 2 "answered")", R"(event test-event {"from":"worker"})",
                           R"(event test-event "before the task's reply")", R"(reply 3 "from a task")"}));
}

TEST_F(PageChannelTest, EventsWaitUntilThePageListensToThem) {
  loop.emit("rebuild-line", Json("1"));
  loop.emit("rebuild-line", Json("2"));
  loop.emit("game-exit", Json(0));
  loop.turn();
  EXPECT_EQ(seen(), Lines{});

  // What was held follows the listen reply, in order; other names stay held.
  listen(1, "rebuild-line");
  EXPECT_EQ(seen(), (Lines{"reply 1 1", R"(event rebuild-line "1")", R"(event rebuild-line "2")"}));
  loop.emit("rebuild-line", Json("3"));
  loop.turn();
  // Unlistening forgets the id only: the page's own listeners decide what it keeps.
  // (The id as the page's text parses: unsigned.)
  call(2, "plugin:event|unlisten", {{"event", "rebuild-line"}, {"eventId", 1u}});
  loop.emit("rebuild-line", Json("4"));
  loop.turn();
  EXPECT_EQ(seen(), (Lines{R"(event rebuild-line "3")", "reply 2 null", R"(event rebuild-line "4")"}));

  // A new document listens afresh; what it misses meanwhile waits for it.
  channel.page_started();
  loop.emit("rebuild-line", Json("5"));
  loop.turn();
  EXPECT_EQ(seen(), Lines{});
  listen(3, "rebuild-line");
  listen(4, "game-exit");
  EXPECT_EQ(seen(), (Lines{"reply 3 2", R"(event rebuild-line "5")", "reply 4 3", "event game-exit 0"}));
}

TEST_F(PageChannelTest, HeldEventsKeepTheNewestTenThousandOfEachName) {
  for (int i = 1; i <= 10001; ++i) loop.emit("rebuild-line", Json(i));
  loop.emit("game-exit", Json(1));
  loop.turn();
  listen(1, "rebuild-line");
  listen(2, "game-exit");
  const Lines lines = seen();
  ASSERT_EQ(lines.size(), 10003u);
  EXPECT_EQ(lines[0], "reply 1 1");
  EXPECT_EQ(lines[1], "event rebuild-line 2");
  EXPECT_EQ(lines[10000], "event rebuild-line 10001");
  EXPECT_EQ(lines[10002], "event game-exit 1");
}

TEST_F(PageChannelTest, RepliesOwedToAnEarlierDocumentAreDropped) {
  page.dialog_answer.reset();
  call(1, "plugin:dialog|open");
  call(2, "plugin:dialog|save");
  call(3, "plugin:dialog|message", {{"message", "Sure?"}});
  ASSERT_EQ(page.pending_dialogs.size(), 3u);
  page.pending_dialogs[0](Json("/kept"));
  channel.page_started();
  // Answered on the main thread and from another thread: neither reaches the new page.
  page.pending_dialogs[1](Json("/late"));
  std::thread([&] { page.pending_dialogs[2](Json(true)); }).join();
  loop.turn();
  EXPECT_EQ(seen(),
            (Lines{"dialog open {}", "dialog save {}", R"(dialog message {"message":"Sure?"})", R"(reply 1 "/kept")"}));
}

TEST_F(PageChannelTest, ShellNamesPassTheCapabilityCheckAndNeverReachTheRouter) {
  // Were a "plugin:" name routed, these rows would answer it.
  for (std::string_view name :
       {"plugin:updater|check", "plugin:dialog|open", "plugin:window|title", "plugin:event|listen"}) {
    commands.push_back(
        {name, core::Runs::main, [](const core::Args&, core::App&) -> core::Result { return Json("routed"); }});
  }
  struct Case {
    const char* name;
    Json args;
    Lines seen;
  };
  const Case cases[] = {
      {"plugin:updater|check", Json::object(), {"reply 7 error plugin:updater|check not allowed"}},
      {"plugin:updater|download_and_install",
       Json::object(),
       {"reply 7 error plugin:updater|download_and_install not allowed"}},
      {"plugin:Dialog|open", Json::object(), {"reply 7 error plugin:Dialog|open not allowed"}},
      {"plugin:window|title",
       Json::object(),
       {"reply 7 error plugin:window|title is not provided by the launcher's window"}},
      {"plugin:dialog|open",
       {{"options", {{"directory", true}}}},
       {R"(dialog open {"options":{"directory":true}})", R"(reply 7 "/picked")"}},
      {"plugin:dialog|save", Json::object(), {"dialog save {}", R"(reply 7 "/picked")"}},
      {"plugin:dialog|message",
       {{"message", "Sure?"}},
       {R"(dialog message {"message":"Sure?"})", R"(reply 7 "/picked")"}},
      {"plugin:event|listen", Json::object(), {"reply 7 error plugin:event|listen: the event name is missing"}},
      {"plugin:event|listen", {{"event", 5}}, {"reply 7 error plugin:event|listen: the event name is missing"}},
      {"plugin:event|unlisten", {{"event", "game-exit"}}, {"reply 7 null"}},
  };
  for (const auto& c : cases) {
    call(7, c.name, c.args);
    EXPECT_EQ(seen(), c.seen) << c.name;
  }

  // The grant names the window labelled "main": another window gets nothing.
  PageChannel other{loop, page, "other", EventHolding::until_listened};
  call_on(other, 8, "plugin:dialog|open");
  call_on(other, 9, "plugin:event|listen", {{"event", "game-exit"}});
  EXPECT_EQ(seen(),
            (Lines{"reply 8 error plugin:dialog|open not allowed", "reply 9 error plugin:event|listen not allowed"}));
}

TEST_F(PageChannelTest, OtherNamesGoToTheRouter) {
  int runs = 0;
  commands = {{"echo", core::Runs::main, [&runs](const core::Args& args, core::App&) -> core::Result {
                 ++runs;
                 return args.raw("x");
               }}};
  call(1, "echo", {{"x", 5}});
  call(2, "Echo");
  call(3, "echo ");
  // A call the page sent badly is answered with its problem; nothing runs.
  call_on(channel, 4, "echo", Json::object(), "echo: the arguments must be an object");
  EXPECT_EQ(seen(), (Lines{"reply 1 5", "reply 2 error command Echo not found", "reply 3 error command echo  not found",
                           "reply 4 error echo: the arguments must be an object"}));
  EXPECT_EQ(runs, 1);
}

// Without holding, every event goes to the page as it comes.
TEST_F(PageChannelTest, APageThatTakesEveryEventHoldsNone) {
  PageChannel taking{loop, page, "main", EventHolding::none};
  loop.channel = &taking;
  loop.emit("report-changed", Json(nullptr));
  loop.turn();
  EXPECT_EQ(seen(), Lines{"event report-changed null"});
}

}  // namespace
}  // namespace shell
