/*
 * Tests the command router and the app's real command table. Most tests build a small table of
 * `core::Command` rows, each a name, a `Runs` mode (main, task or task_pool) and a body. They call
 * it through `Harness::call`, `Harness::wait` or `core::route` directly, and check the result and
 * sequence number of the answer. The checks cover exact name matching, argument decoding through
 * `Args`, which thread runs each body, how thrown failures become replies and log lines, and
 * whether replies come before events. The `CommandTable` tests then check `app::command_table()`
 * itself: names are unique and known, each runs on an allowed thread, and path arguments holding a
 * NUL byte are refused before any body acts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "app/command_table.h"
#include "core/router.h"
#include "core/settings.h"
#include "harness.h"
#include "saves/slots.h"
#include "testkit.h"
#include "zipfile/zipfile.h"

namespace {

using core::Args;
using core::Result;
using core::Runs;
using platform::Json;

// A reply that must never be sent.
core::Reply no_reply() {
  // Passed where `route` is expected to refuse the name. If the router ever calls it, the test
  // fails, so a refusal cannot also send an answer.
  return [](Result) { ADD_FAILURE() << "a reply was sent"; };
}

TEST(Router, MatchesNamesExactly) {
  Harness h;
  std::atomic<int> runs{0};
  std::vector<core::Command> table{
      {"get_settings", Runs::main, [&](const Args&, core::App&) -> Result { return ++runs; }},
      {"get_status", Runs::task, [&](const Args&, core::App&) -> Result { return ++runs; }},
  };
  // Each name differs from a real one only by case, surrounding whitespace, a newline, being a
  // prefix, or being empty. Every one must make `route` return false.
  for (const char* name : {"Get_settings", "GET_SETTINGS", "get_settings ", " get_settings", "get_status ",
                           "Get_Status", "get_settings\n", "get", ""}) {
    EXPECT_FALSE(core::route(table, h.app, name, Json::object(), no_reply())) << '"' << name << '"';
  }
  // Waits for any work already started on the runtime, so a task body that slipped through would
  // have raised `runs` before the check.
  h.runtime.join();
  EXPECT_EQ(runs, 0);

  // Through the harness an unknown name still yields an answer: the unknown-command error for the
  // exact text, trailing space included.
  auto answer = h.call(table, "get_settings ");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result, std::unexpected(core::unknown_command_error("get_settings ")));
  // The counter starts at 0, so an answer of 1 shows this is the first body run and that none of
  // the refused names ran one.
  EXPECT_EQ(h.call(table, "get_settings")->result, Json(1));
}

TEST(Router, IllTypedArgumentIsRefusedBeforeTheBody) {
  Harness h;
  std::atomic<int> runs{0};
  auto body = [&](const Args& args, core::App&) -> Result {
    auto packages = args.text_list("packages");
    if (!packages) return std::unexpected(packages.error());
    ++runs;
    return Json(*packages);
  };
  std::vector<core::Command> table{{"install_brew", Runs::main, body}, {"install_brew_task", Runs::task, body}};

  // A single string is not a list. The reply wraps the message from `platform::as_text_list` with
  // the key and the command name, for example "invalid argument `packages` for command
  // `install_brew`: ...".
  auto text = h.call(table, "install_brew", {{"packages", "cmake"}});
  ASSERT_TRUE(text);
  ASSERT_FALSE(text->result);
  EXPECT_EQ(text->result.error(),
            "invalid argument `packages` for command `install_brew`: " + platform::as_text_list(Json("cmake")).error());

  auto missing = h.call(table, "install_brew_task", Json::object());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->result, std::unexpected(std::string(
                                 "invalid argument `packages` for command `install_brew_task`: missing required key")));

  // An array mixing text and a number is refused whole. `runs` staying 0 shows none of the three
  // bad calls got past decoding to the increment.
  auto mixed = h.call(table, "install_brew", {{"packages", Json::array({"cmake", 3})}});
  ASSERT_TRUE(mixed);
  EXPECT_FALSE(mixed->result);
  EXPECT_EQ(runs, 0);

  auto good = h.call(table, "install_brew", {{"packages", Json::array({"cmake", "ninja"})}});
  ASSERT_TRUE(good);
  EXPECT_EQ(good->result, Json::array({"cmake", "ninja"}));
}

TEST(Router, AbsentOrNullOptionalDecodesAsNone) {
  Harness h;
  std::vector<core::Command> table{
      {"read_game_log", Runs::main,
       [](const Args& args, core::App&) -> Result {
         // `optional_u64` gives an error, or a value holding an empty optional when the key is
         // absent or null. The body maps the empty case to "none".
         auto max_bytes = args.optional_u64("maxBytes");
         if (!max_bytes) return std::unexpected(max_bytes.error());
         return *max_bytes ? Json(**max_bytes) : Json("none");
       }},
      {"play", Runs::main,
       [](const Args& args, core::App&) -> Result {
         auto diagnostic = args.optional_boolean("diagnostic");
         if (!diagnostic) return std::unexpected(diagnostic.error());
         return Json(diagnostic->value_or(false));
       }},
  };
  EXPECT_EQ(h.call(table, "read_game_log")->result, Json("none"));
  EXPECT_EQ(h.call(table, "read_game_log", {{"maxBytes", nullptr}})->result, Json("none"));
  EXPECT_EQ(h.call(table, "read_game_log", {{"maxBytes", 4096}})->result, Json(4096));
  // Neither -1 nor the text "4096" is coerced to an unsigned number; both are errors.
  EXPECT_FALSE(h.call(table, "read_game_log", {{"maxBytes", -1}})->result);
  EXPECT_FALSE(h.call(table, "read_game_log", {{"maxBytes", "4096"}})->result);
  EXPECT_EQ(h.call(table, "play")->result, Json(false));
  EXPECT_EQ(h.call(table, "play", {{"diagnostic", nullptr}})->result, Json(false));
  EXPECT_EQ(h.call(table, "play", {{"diagnostic", true}})->result, Json(true));
  // An argument object that is no object at all decodes as if every key were absent.
  EXPECT_EQ(h.call(table, "play", Json(nullptr))->result, Json(false));
}

TEST(Router, TwoTaskCommandsInFlightBothAnswer) {
  Harness h;
  // Each body waits until both run at once, so neither can finish alone.
  std::latch both_running(2);
  std::vector<core::Command> table{
      {"get_status", Runs::task,
       [&](const Args&, core::App&) -> Result {
         both_running.arrive_and_wait();
         return Json("status");
       }},
  };
  // Both invocations start before either future is waited on, so both bodies can be in flight at
  // once.
  auto first = h.shell.invoke(table, h.app, "get_status", Json::object());
  auto second = h.shell.invoke(table, h.app, "get_status", Json::object());
  auto a = Harness::wait(std::move(first));
  auto b = Harness::wait(std::move(second));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->result, Json("status"));
  EXPECT_EQ(b->result, Json("status"));
}

// A pool row's body runs on the blocking pool, off the task workers; a task row's does not.
TEST(Router, PoolTaskRunsItsBodyOnTheBlockingPool) {
  Harness h;
  // The body reports whether its own thread belongs to the blocking pool, so the answer shows
  // where the router placed it.
  auto on_pool = [](const Args&, core::App& app) -> Result { return Json(app.runtime.on_blocking_pool()); };
  std::vector<core::Command> table{{"list_outputs", Runs::task_pool, on_pool}, {"get_status", Runs::task, on_pool}};
  auto answer = h.call(table, "list_outputs");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result, Json(true));
  EXPECT_EQ(h.call(table, "get_status")->result, Json(false));
}

TEST(Router, MainCommandsRunInsideTheRouteAndTasksElsewhere) {
  Harness h;
  std::vector<core::Command> table{
      {"on_main", Runs::main, [](const Args&, core::App& app) -> Result { return app.shell.on_main_thread(); }},
      {"on_task", Runs::task, [](const Args&, core::App& app) -> Result { return app.shell.on_main_thread(); }},
  };
  EXPECT_EQ(h.call(table, "on_main")->result, Json(true));
  EXPECT_EQ(h.call(table, "on_task")->result, Json(false));
}

// A body that throws still answers: on the main thread, as a task and from the
// blocking pool, whatever it throws; the failure is logged too.
TEST(Router, UnforeseenFailureStillRepliesAndIsLogged) {
  // One row per case: the command name, its mode, what the body throws, and the exact reply and
  // log text expected.
  struct Case {
    std::string_view name;
    Runs runs;
    std::function<void()> fail;
    std::string reply;
  };
  // The cases cover standard exceptions (their `what()` text is used), `std::bad_alloc` (reported
  // as "out of memory") and a thrown int (reported as "unknown exception"), under each of the
  // three modes.
  const Case cases[] = {
      {"main_throws", Runs::main, [] { throw std::runtime_error("boom"); },
       "command `main_throws` failed unexpectedly: boom"},
      {"main_out_of_memory", Runs::main, [] { throw std::bad_alloc(); },
       "command `main_out_of_memory` failed unexpectedly: out of memory"},
      {"task_throws", Runs::task, [] { throw std::logic_error("broken"); },
       "command `task_throws` failed unexpectedly: broken"},
      {"task_out_of_memory", Runs::task, [] { throw std::bad_alloc(); },
       "command `task_out_of_memory` failed unexpectedly: out of memory"},
      {"task_throws_a_number", Runs::task, [] { throw 42; },
       "command `task_throws_a_number` failed unexpectedly: unknown exception"},
      {"pool_throws", Runs::task_pool, [] { throw std::runtime_error("disk gone"); },
       "command `pool_throws` failed unexpectedly: disk gone"},
      {"pool_out_of_memory", Runs::task_pool, [] { throw std::bad_alloc(); },
       "command `pool_out_of_memory` failed unexpectedly: out of memory"},
      {"pool_throws_a_number", Runs::task_pool, [] { throw 42; },
       "command `pool_throws_a_number` failed unexpectedly: unknown exception"},
  };
  Harness h;
  std::vector<core::Command> table;
  for (const Case& c : cases) {
    // Captures `c` by reference into `cases`, which outlives the table. Pool rows throw inside
    // `run_blocking`, so the failure has to cross back from the pool thread to the task.
    table.push_back({c.name, c.runs, [&c](const Args&, core::App& app) -> Result {
                       if (c.runs == Runs::task_pool) app.runtime.run_blocking(c.fail);
                       else c.fail();
                       return Json("not reached");
                     }});
  }
  // Added after every failing row; calling it last shows the router still serves commands after
  // eight failures.
  table.push_back({"still_here", Runs::task, [](const Args&, core::App&) -> Result { return Json("yes"); }});

  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    auto answer = h.call(table, std::string(c.name));
    // Joining before reading the capture makes sure a task's log line has been written to stderr
    // while the capture is still on.
    h.runtime.join();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answer) << c.name << " sent no reply";
    EXPECT_EQ(answer->result, std::unexpected(c.reply));
    // The log line is the reply text prefixed with "[launcher] " and ended by a newline, once per
    // failure.
    EXPECT_EQ(err, "[launcher] " + c.reply + "\n");
  }
  EXPECT_EQ(h.call(table, "still_here")->result, Json("yes"));
}

// What throws past the body, here the first reply, is answered as a body that threw.
TEST(Router, FailureAfterTheBodyIsAnsweredTheSameWay) {
  Harness h;
  std::vector<core::Command> table{
      {"get_settings", Runs::main, [](const Args&, core::App&) -> Result { return Json(1); }}};
  std::vector<Result> sent;
  auto reply = [&](Result result) {
    sent.push_back(result);
    // Only the first reply throws, so the error answer the router sends in its place gets through
    // and is recorded.
    if (sent.size() == 1) throw std::runtime_error("page gone");
  };
  testing::internal::CaptureStderr();
  EXPECT_TRUE(core::route(table, h.app, "get_settings", Json::object(), reply));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[launcher] command `get_settings` failed unexpectedly: page gone\n");
  // Two sends: first the body's value, then the failure that the reply itself threw, formatted as
  // for a body that threw.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Json(1));
  EXPECT_EQ(sent[1], std::unexpected(std::string("command `get_settings` failed unexpectedly: page gone")));
}

TEST(Router, BodyMessageIsSentUnchangedAndNothingIsNull) {
  Harness h;
  std::vector<core::Command> table{
      {"fails", Runs::main,
       [](const Args&, core::App&) -> Result {
         // `core::none` passes an error message through verbatim. Success with no value becomes
         // JSON null, as the second row shows.
         return core::none(std::expected<void, std::string>(std::unexpected("the game is already running")));
       }},
      {"nothing", Runs::task,
       [](const Args&, core::App&) -> Result { return core::none(std::expected<void, std::string>()); }},
  };
  EXPECT_EQ(h.call(table, "fails")->result, std::unexpected(std::string("the game is already running")));
  EXPECT_EQ(h.call(table, "nothing")->result, Json(nullptr));
}

TEST(Router, MainReplyArrivesBeforeEventsItsThreadsEmitted) {
  Harness h;
  std::vector<core::Command> table{
      {"start_rebuild", Runs::main,
       [](const Args&, core::App& app) -> Result {
         std::thread reader([&app] { app.shell.emit("rebuild-line", Json("step 1")); });
         reader.join();  // the event is queued before the body even replies
         std::thread waiter([&app] { app.shell.emit("rebuild-exit", Json(0)); });
         waiter.join();
         return Json(nullptr);
       }},
  };
  auto answer = h.call(table, "start_rebuild");
  ASSERT_TRUE(answer);
  ASSERT_TRUE(testkit::wait_until([&] { return h.shell.events().size() == 2; }));
  auto events = h.shell.events();
  // Both events were queued by joined threads before the body returned, yet the answer carries a
  // lower sequence number than either.
  EXPECT_LT(answer->seq, events[0].seq);
  EXPECT_EQ(events[0].name, "rebuild-line");
  EXPECT_EQ(events[0].payload, Json("step 1"));
  EXPECT_EQ(events[1].name, "rebuild-exit");
  EXPECT_LT(events[0].seq, events[1].seq);
}

TEST(Args, SettingsArgumentFollowsTheFileRules) {
  Json partial = {{"settings", {{"uiLang", "en"}, {"unknownKey", 1}}}};
  Args args("save_settings", partial);
  // A partial object is filled from the defaults and the unknown key is ignored, so only `ui_lang`
  // differs from `Settings::defaults()`.
  auto settings = args.settings("settings");
  ASSERT_TRUE(settings) << settings.error();
  auto expected = core::Settings::defaults();
  expected.ui_lang = "en";
  EXPECT_EQ(*settings, expected);

  Json wrong = {{"settings", {{"uiLang", 5}}}};
  auto refused = Args("save_settings", wrong).settings("settings");
  ASSERT_FALSE(refused);
  // A wrongly typed field is refused, with a message that starts with the argument prefix; the
  // rest of the message comes from the settings rules.
  EXPECT_TRUE(refused.error().starts_with("invalid argument `settings` for command `save_settings`: "))
      << refused.error();

  Json not_object = {{"settings", "en"}};
  // Text in place of an object, and a missing key, are both refused.
  EXPECT_FALSE(Args("save_settings", not_object).settings("settings"));
  EXPECT_FALSE(Args("save_settings", Json::object()).settings("settings"));
}

class CommandTable : public testkit::SandboxTest {};

TEST_F(CommandTable, HoldsTheCoreRowsOnceEach) {
  const auto& table = app::command_table();
  for (std::string_view name : {"get_settings", "save_settings", "open_url", "reveal", "take_play_request"}) {
    auto count = std::ranges::count_if(table, [&](const core::Command& row) { return row.name == name; });
    EXPECT_EQ(count, 1) << name;
  }
  // Counts every name against the whole table, so any duplicate row fails, not only duplicates
  // among the core names.
  for (const auto& row : table) {
    EXPECT_EQ(std::ranges::count_if(table, [&](const core::Command& other) { return other.name == row.name; }), 1)
        << row.name;
  }
}

// Later modules add their rows; each must carry a page name exactly, with its thread.
TEST_F(CommandTable, EveryRowIsAPageCommandOnItsThread) {
  using enum core::Runs;
  // Maps each allowed name to the modes it may run with; only `check_updates` accepts two (`task`
  // or `task_pool`).
  const std::map<std::string_view, std::vector<Runs>> page_commands{
      {"get_status", {task}},
      {"get_settings", {main}},
      {"save_settings", {main}},
      {"open_url", {main}},
      {"reveal", {main}},
      {"check_prereqs", {task}},
      {"install_clt", {main}},
      {"install_brew", {main}},
      {"cancel_setup", {main}},
      {"start_rebuild", {main}},
      {"cancel_rebuild", {main}},
      {"game_languages", {task}},
      {"detect_rpcs3", {main}},
      {"play", {main}},
      {"stop_game", {main}},
      {"take_play_request", {main}},
      {"launch_preview", {main}},
      {"log_paths", {main}},
      {"read_game_log", {main}},
      {"get_input_map", {main}},
      {"save_input_map", {main}},
      {"list_mods", {main}},
      {"shader_cache_info", {main}},
      {"shader_cache_clear", {main}},
      {"create_play_shortcut", {task}},
      {"list_outputs", {task_pool}},
      {"list_trophies", {task}},
      {"saves_overview", {task}},
      {"saves_backup", {task}},
      {"saves_restore", {task}},
      {"saves_delete_backup", {task}},
      {"saves_import_rpcs3", {task}},
      {"saves_export_rpcs3", {task}},
      {"saves_delete_slot", {task}},
      {"saves_export_zip", {task}},
      {"saves_import_zip", {task}},
      {"finder_icon", {task}},
      {"steam_status", {task_pool}},
      {"steam_add", {task_pool}},
      {"steam_remove", {task_pool}},
      {"steam_quit", {task_pool}},
      {"report_list", {task_pool}},
      {"report_triage", {task_pool}},
      {"report_capture", {main}},
      {"report_zip", {task_pool}},
      {"report_info", {main}},
      {"check_updates", {task, task_pool}},
      {"install_update", {task}},
      {"restart_app", {main}},
  };
  // Fixes the size of the list itself, so an entry cannot be added or dropped here unnoticed.
  ASSERT_EQ(page_commands.size(), 49u);
  // Only rows in the table are checked, so a listed name with no row yet is allowed. Any row not
  // in the map fails.
  for (const auto& row : app::command_table()) {
    auto known = page_commands.find(row.name);
    ASSERT_NE(known, page_commands.end()) << "not a page command: \"" << row.name << '"';
    EXPECT_NE(std::ranges::find(known->second, row.runs), known->second.end()) << row.name;
  }
}

TEST_F(CommandTable, SettingsRoundTripThroughTheRouter) {
  Harness h;
  const auto& table = app::command_table();
  auto initial = h.call(table, "get_settings");
  ASSERT_TRUE(initial && initial->result);
  EXPECT_EQ(*initial->result, core::to_json(core::Settings::defaults()));

  auto changed = core::Settings::defaults();
  changed.ui_lang = "en";
  auto saved = h.call(table, "save_settings", {{"settings", core::to_json(changed)}});
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->result, Json(nullptr));
  EXPECT_EQ(h.call(table, "get_settings")->result, core::to_json(changed));

  // "bright" is not a valid `gamma`. The next check shows a refused save leaves the stored
  // settings as they were.
  auto bad = h.call(table, "save_settings", {{"settings", {{"gamma", "bright"}}}});
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->result);
  EXPECT_EQ(h.call(table, "get_settings")->result, core::to_json(changed));
}

TEST_F(CommandTable, OpenUrlAndRevealTakeTheirTextArgument) {
  Harness h;
  const auto& table = app::command_table();
  auto no_url = h.call(table, "open_url", Json::object());
  ASSERT_TRUE(no_url);
  EXPECT_EQ(no_url->result,
            std::unexpected(std::string("invalid argument `url` for command `open_url`: missing required key")));
  auto bad_path = h.call(table, "reveal", {{"path", 7}});
  ASSERT_TRUE(bad_path);
  ASSERT_FALSE(bad_path->result);
  EXPECT_TRUE(bad_path->result.error().starts_with("invalid argument `path` for command `reveal`: "));
  // An existing home folder is accepted and the command answers null.
  auto revealed = h.call(table, "reveal", {{"path", sandbox.home().string()}});
  ASSERT_TRUE(revealed);
  EXPECT_EQ(revealed->result, Json(nullptr));
}

// Every argument that names a file or folder refuses text holding a NUL byte
// before the body runs: the system would read the path only up to it.
TEST_F(CommandTable, EveryPathArgumentRefusesANulByte) {
  namespace fs = std::filesystem;
  using namespace std::string_literals;
  Harness h;
  const auto& table = app::command_table();
  // A file an export cut at the NUL would overwrite, a slot to export, and an
  // archive an import cut at the NUL would read.
  const fs::path kept = sandbox.root() / "file";
  // The file an export cut at the NUL would overwrite; the check near the end expects "keep" to
  // still be there.
  testkit::write_text(kept, "keep");
  // A slot in the port's save folder, so the export case has a slot to write.
  const fs::path port = saves::save_locations(core::Settings::defaults()).port_savedata();
  fs::create_directories(port / "QZRV41729-E");
  testkit::write_text(port / "QZRV41729-E/PARAM.SFO", "sfo");
  const fs::path archive = sandbox.root() / "a.zip";
  // An archive holding an `-I` slot. Importing it would create that slot, which the check near the
  // end rules out.
  ASSERT_TRUE(zipfile::write(archive, {{"QZRV41729-I/PARAM.SFO", "sfo", 0}}));

  const auto refused = [](const std::string& path) { return path + ": not a path this app opens"; };
  // Formats the message for a path nested inside a record argument: the key, the command, then the
  // member and the refusal for the path.
  const auto in_record = [&](std::string_view command, std::string_view key, std::string_view member,
                             const std::string& path) {
    return fmt::format("invalid argument `{}` for command `{}`: {}: {}", key, command, member, refused(path));
  };
  // Each path is valid up to the NUL and has more text after it; `dest` ends at the NUL. Cut at
  // the NUL, each would name a real file or folder.
  const std::string home = sandbox.home().string() + "\0x"s;
  const std::string dest = kept.string() + '\0';
  const std::string zip = archive.string() + "\0junk"s;
  const std::string copy = sandbox.root().string() + "\0copy"s;
  // An environment line names folders too (the shader cache, the game's data).
  const std::string cut_env = "PS3_SHADER_CACHE=" + sandbox.home().string() + "\0/shader-cache"s;
  // A NUL inside the variable name rather than the value; the whole line, "export " prefix
  // included, is named in the error.
  const std::string cut_name = "PS3\0X=1"s;
  // Builds a `req` record for `start_rebuild` with the given game list and output path.
  const auto rebuild = [](Json games, const std::string& out) {
    return Json{{"req", {{"games", std::move(games)}, {"out", out}, {"dryRun", false}, {"force", false}}}};
  };
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"reveal", {{"path", home}}, refused(home)},
      {"saves_export_zip", {{"slots", nullptr}, {"dest", dest}}, refused(dest)},
      {"saves_import_zip", {{"path", zip}}, refused(zip)},
      {"start_rebuild", rebuild({"/copy", copy}, ""), in_record("start_rebuild", "req", "games", copy)},
      {"start_rebuild", rebuild(Json::array(), copy), in_record("start_rebuild", "req", "out", copy)},
      {"save_settings",
       {{"settings", {{"installDir", copy}}}},
       in_record("save_settings", "settings", "installDir", copy)},
      {"save_settings",
       {{"settings", {{"gamePaths", {"/copy", copy}}}}},
       in_record("save_settings", "settings", "gamePaths", copy)},
      {"launch_preview", {{"settings", {{"lutPath", copy}}}}, in_record("launch_preview", "settings", "lutPath", copy)},
      {"save_settings",
       {{"settings", {{"extraEnv", "PS3_VERBOSE=1\n" + cut_env + "\n"}}}},
       in_record("save_settings", "settings", "extraEnv", cut_env)},
      {"save_settings",
       {{"settings", {{"extraEnv", "export " + cut_name}}}},
       in_record("save_settings", "settings", "extraEnv", "export " + cut_name)},
      {"launch_preview",
       {{"settings", {{"extraEnv", cut_env}}}},
       in_record("launch_preview", "settings", "extraEnv", cut_env)},
  };
  for (const auto& c : cases) {
    auto answer = h.call(table, c.command, c.args);
    ASSERT_TRUE(answer) << c.command;
    // A case that wrongly succeeds is shown as "(answered ...)" with its JSON, so the mismatch
    // shows what came back instead of a wrong error text.
    EXPECT_EQ(answer->result ? "(answered " + answer->result->dump() + ")" : answer->result.error(), c.error)
        << c.args.dump();
  }
  // Nothing was overwritten, read, saved, started or opened.
  EXPECT_EQ(testkit::read_text(kept), "keep");
  // The import would have created the `-I` slot.
  EXPECT_FALSE(fs::exists(port / "QZRV41729-I"));
  // No settings were saved, since the settings file does not exist.
  EXPECT_FALSE(fs::exists(sandbox.data_root() / "launcher.json"));
  // No rebuild process was started.
  EXPECT_FALSE(h.state.rebuild_pid.get());
  // The fake `open` was never run.
  EXPECT_TRUE(testkit::read_calls(sandbox.fake_log("open")).empty());
}

}  // namespace
