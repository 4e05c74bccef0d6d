/*
 * Starts the real test-host program on a free loopback port for each test and drives it over HTTP:
 * it invokes commands, sets dialog answers, reads the event stream and fetches page files.
 * HostTest prepends the port and test-command flags, asserts that a port was announced, and in
 * TearDown sends SIGTERM and waits for the process. HostileSavesHostTest builds save folders
 * holding FIFOs, device links and very deep trees before start. It calls with a long read timeout
 * and removes the deep chains after the host has stopped.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

#include "core/router.h"
#include "core/settings.h"
#include "hostile_files.h"
#include "platform/lines.h"
#include "platform/process.h"
#include "saves/file_ops.h"
#include "fixtures.h"
#include "host_process.h"
#include "invoke_client.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;

// The real test-host program, started on a free port for one test.
class HostTest : public testkit::SandboxTest {
 protected:
  // "--port 0" lets the host pick a free port, which it announces on its first line; the flags go
  // in front, so a caller's "--" and what follows stay last.
  void start(std::vector<std::string> args = {}, const std::string& program = TEST_HOST_PATH) {
    args.insert(args.begin(), {"--port", "0", "--test-commands"});
    const auto started = test_host::start_host(program, std::move(args));
    m_pid = started.pid;
    port = started.port;
    ASSERT_GT(port, 0);
  }

  void TearDown() override {
    // m_pid stays -1 when start was never called or spawning failed; kill(-1) would signal every
    // process the user may signal, so only a positive id is used.
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);  // the one host process, by its own id
      platform::wait_exit(m_pid);
    }
  }

  httplib::Result invoke(const std::string& name, const Json& args = Json::object()) {
    // A fresh InvokeClient is built for each call, so the threads of the shortcut test each use
    // their own.
    return testkit::InvokeClient(port).post(name, args);
  }

  int port = 0;

 private:
  pid_t m_pid = -1;
};

TEST_F(HostTest, GetSettingsAnswersTheSettingsJson) {
  start();
  auto res = invoke("get_settings");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  auto body = platform::parse_strict(res->body);
  ASSERT_TRUE(body) << res->body;
  // With no settings written, the answer is expected to equal the defaults.
  EXPECT_EQ(*body, core::to_json(core::Settings::defaults()));
}

TEST_F(HostTest, RefusalsArePlainText) {
  start();
  // Command names match case-sensitively, so a capital first letter makes the command unknown.
  auto unknown = invoke("Get_settings");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 400);
  EXPECT_EQ(unknown->body, core::unknown_command_error("Get_settings"));

  auto ill_typed = invoke("open_url", {{"url", 5}});
  ASSERT_TRUE(ill_typed);
  EXPECT_EQ(ill_typed->status, 400);
  // Only the prefix is fixed; the rest of the message comes from the type check.
  EXPECT_TRUE(ill_typed->body.starts_with("invalid argument `url` for command `open_url`: ")) << ill_typed->body;
}

TEST_F(HostTest, SettingsFileReadsRepeatsOfUnknownKeysAndRefusesANulByte) {
  using namespace std::string_literals;
  start();
  fs::create_directories(sandbox.data_root());
  const fs::path file = sandbox.data_root() / "launcher.json";
  core::Settings english = core::Settings::defaults();
  english.game_lang = "en";
  // Repeats of keys the settings do not know, even nested ones, are tolerated and gameLang is
  // still read. Text after a NUL byte, or a repeat of a known key, makes the whole file fall back
  // to the defaults.
  const std::pair<std::string, core::Settings> cases[] = {
      {R"({"gameLang":"en","future":1,"future":2})", english},
      {R"({"gameLang":"en","x":{"a":1,"a":2}})", english},
      {"{\"gameLang\":\"en\"}\0garbage"s, core::Settings::defaults()},
      {R"({"gameLang":"en","gameLang":"en"})", core::Settings::defaults()},
  };
  for (const auto& [text, expected] : cases) {
    // The same file is rewritten for each case, and each get_settings is expected to read it
    // afresh.
    testkit::write_text(file, text);
    auto res = invoke("get_settings");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(platform::parse_strict(res->body).value(), core::to_json(expected)) << text;
  }
}

TEST_F(HostTest, SaveSettingsRefusesARepeatOnlyOfAKeyOfTheTable) {
  start();
  httplib::Client client("127.0.0.1", port);
  // Posted as raw text so the repeated keys reach the host exactly as written.
  auto skipped = client.Post("/invoke/save_settings", R"({"settings":{"gameLang":"en","x":1,"x":{"a":1,"a":2}}})",
                             "application/json");
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->status, 200) << skipped->body;
  // The unknown key and its own inner repeat are accepted, and gameLang is saved.
  EXPECT_NE(invoke("get_settings")->body.find(R"("gameLang":"en")"), std::string::npos);

  auto repeated =
      client.Post("/invoke/save_settings", R"({"settings":{"gameLang":"pt","gameLang":"es"}})", "application/json");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->status, 400);
  // The position counts within the whole request body: column 39 is the closing quote of the
  // second "gameLang".
  EXPECT_EQ(repeated->body,
            "invalid argument `settings` for command `save_settings`: duplicate field `gameLang` at line 1 column 39");
}

TEST_F(HostTest, OpenUrlRefusesANulByte) {
  start();
  // The URL holds a NUL followed by more text, and the refusal must echo the full string, not one
  // cut at the NUL.
  const std::string url = std::string("https://brew.sh/") + '\0' + "x";
  auto res = invoke("open_url", {{"url", url}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(res->body, url + ": not a link this app opens");
}

TEST_F(HostTest, DialogsAnswerWhatTheTestSet) {
  start();
  auto cancelled = invoke("plugin:dialog|open", {{"directory", true}});
  ASSERT_TRUE(cancelled);
  // With no answer set for "open", the dialog counts as cancelled and answers null.
  EXPECT_EQ(cancelled->body, "null");

  httplib::Client client("127.0.0.1", port);
  // The answer set for "open" stays in place for every later open dialog.
  ASSERT_EQ(client.Post("/dialog/open", "\"/picked/copy\"", "application/json")->status, 200);
  auto picked = invoke("plugin:dialog|open", {{"directory", true}});
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->body, "\"/picked/copy\"");
  // An answer set for one kind does not leak to another, so "save" still answers null.
  EXPECT_EQ(invoke("plugin:dialog|save")->body, "null");
  EXPECT_EQ(invoke("plugin:dialog|nope")->status, 400);
}

// What the window refuses the page, the host refuses too, in the same words.
TEST_F(HostTest, ShellNamesPassTheWindowsCapabilityCheck) {
  start();
  auto refused = invoke("plugin:updater|check");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->body, "plugin:updater|check not allowed");
}

TEST_F(HostTest, PlayRequestComesFromTheLauncherArguments) {
  // Arguments after "--" go to the launcher; --play makes one play request, which only the first
  // take consumes.
  start({"--", "--play"});
  auto first = invoke("take_play_request");
  auto second = invoke("take_play_request");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->body, "true");
  EXPECT_EQ(second->body, "false");
}

TEST_F(HostTest, EventFromAWorkerThreadFollowsTheReply) {
  start();
  std::promise<void> subscribed;
  std::promise<std::string> event_text;
  // The listener reads the raw stream itself and fulfils each promise once: subscribed on the ":
  // listening" comment, and event_text with the first complete test-event message.
  std::thread listener([&] {
    httplib::Client client("127.0.0.1", port);
    std::string stream;
    bool listening = false;
    client.Get("/events", [&](const char* data, std::size_t size) {
      stream.append(data, size);
      if (!listening && stream.find(": listening\n\n") != std::string::npos) {
        listening = true;
        subscribed.set_value();
      }
      auto at = stream.find("event: test-event\n");
      if (at == std::string::npos) return true;
      auto end = stream.find("\n\n", at);
      if (end == std::string::npos) return true;
      // rfind goes back to the "id: " line that opens the same message, since each message lists
      // id before event.
      auto begin = stream.rfind("id: ", at);
      event_text.set_value(stream.substr(begin, end - begin));
      // Returning false closes the stream so the thread can be joined.
      return false;
    });
  });
  ASSERT_EQ(subscribed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

  auto res = invoke("test_emit_from_thread");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "null");
  // The reply carries a delivery sequence in this header and the event carries one in its id line;
  // the event emitted during the command must have the larger one.
  auto reply_seq = std::stoull(res->get_header_value("X-Delivery-Seq"));

  auto event = event_text.get_future();
  ASSERT_EQ(event.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  listener.join();
  std::string text = event.get();
  // "id: N\nevent: test-event\ndata: {...}"
  auto event_seq = std::stoull(text.substr(4));
  EXPECT_GT(event_seq, reply_seq) << text;
  EXPECT_NE(text.find("\ndata: {\"from\":\"worker\"}"), std::string::npos) << text;
}

// A body that throws answers with its failure, and the host goes on serving.
TEST_F(HostTest, EveryCommandRepliesAlsoWhenItsBodyThrows) {
  start();
  // Each case throws on a different kind of thread: a std exception on main, bad_alloc in a task,
  // and a value that is no std::exception inside run_blocking in the pool.
  const std::pair<std::string, std::string> cases[] = {
      {"test_throw_on_main", "command `test_throw_on_main` failed unexpectedly: thrown on the main thread"},
      {"test_out_of_memory_in_task", "command `test_out_of_memory_in_task` failed unexpectedly: out of memory"},
      {"test_throw_in_pool", "command `test_throw_in_pool` failed unexpectedly: unknown exception"},
  };
  for (const auto& [name, text] : cases) {
    auto res = invoke(name);
    ASSERT_TRUE(res) << name;
    EXPECT_EQ(res->status, 400) << name;
    EXPECT_EQ(res->body, text);
  }
  // A later ordinary command still succeeds, so the host kept serving after all three.
  auto settings = invoke("get_settings");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->status, 200);
}

TEST_F(HostTest, ServesThePageFiles) {
  auto page = sandbox.root() / "page";
  std::filesystem::create_directories(page / "assets");
  testkit::write_text(page / "index.html", "<!doctype html><title>q2</title>");
  testkit::write_text(page / "assets" / "app.js", "console.log(1)");
  // --page mounts the folder at "/", so "/" serves index.html and other paths map onto files below
  // it.
  start({"--page", page.string()});

  httplib::Client client("127.0.0.1", port);
  auto index = client.Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  EXPECT_EQ(index->body, "<!doctype html><title>q2</title>");
  auto script = client.Get("/assets/app.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->body, "console.log(1)");
  EXPECT_EQ(client.Get("/missing.js")->status, 404);
}

// The host runs the launcher's own start-up wiring, icon sync included.
TEST_F(HostTest, SavingTheGameIconComposesTheAppIcon) {
  const auto copy = testkit::make_copy(sandbox.root() / "copy");
  start();
  const auto icon = sandbox.data_root() / "app-icon.png";
  EXPECT_FALSE(std::filesystem::exists(icon));

  core::Settings settings = core::Settings::defaults();
  settings.game_icon = true;
  settings.game_paths = {copy.string()};
  auto saved = invoke("save_settings", {{"settings", core::to_json(settings)}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  // The icon is composed after the reply, so the test polls every 20 ms for up to 500 tries, about
  // 10 s.
  for (int i = 0; i < 500 && !std::filesystem::exists(icon); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(std::filesystem::is_regular_file(icon));
}

// Laid out as the packaged app, the host writes the Desktop shortcut; twelve
// calls at once (clicks in a row) each answer its path and leave one whole bundle.
TEST_F(HostTest, PlayShortcutCallsAtOnceLeaveOneWholeBundle) {
  namespace fs = std::filesystem;
  // The host binary is copied into an application bundle layout, so it finds the bundle's icon
  // under Contents/Resources just as a packaged app would.
  const fs::path bundle = sandbox.root() / "Applications/quORVANE 2 recomp.app";
  const fs::path program = bundle / "Contents/MacOS/test-host";
  fs::create_directories(program.parent_path());
  fs::create_directories(bundle / "Contents/Resources");
  testkit::write_text(bundle / "Contents/Resources/icon.icns", "launcher icns");
  fs::copy_file(TEST_HOST_PATH, program);
  start({}, program.string());

  const fs::path desktop = sandbox.home() / "Desktop";
  const fs::path shortcut = desktop / "Play quORVANE 2.app";
  constexpr int calls = 12;
  // The latch releases all twelve threads together, so the calls overlap as much as possible.
  std::latch together(calls);
  std::vector<std::optional<std::pair<int, std::string>>> answers(calls);
  std::vector<std::thread> clicks;
  for (int i = 0; i < calls; ++i) {
    clicks.emplace_back([&, i] {
      together.arrive_and_wait();
      // A call with no HTTP answer leaves its slot empty, which the ASSERT_TRUE below reports.
      if (auto res = invoke("create_play_shortcut")) answers[i] = std::pair{res->status, res->body};
    });
  }
  for (auto& click : clicks) click.join();
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->first, 200) << answer->second;
    // Every caller gets the same shortcut path, encoded as a JSON string.
    EXPECT_EQ(answer->second, Json(shortcut.string()).dump());
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(desktop)) names.push_back(entry.path().filename().string());
  // Exactly one entry on the Desktop: the overlapping calls leave no temporary or second bundle
  // beside it.
  EXPECT_EQ(names, std::vector<std::string>{"Play quORVANE 2.app"});
  EXPECT_EQ(testkit::read_text(shortcut / "Contents/Resources/AppIcon.icns"), "launcher icns");
  EXPECT_NE(testkit::read_text(shortcut / "Contents/Info.plist").find(".play</string>"), std::string::npos);
  // Masking with perms::mask compares only the permission bits, so the play script must be exactly
  // 0755.
  EXPECT_EQ(fs::status(shortcut / "Contents/MacOS/play").permissions() & fs::perms::mask, fs::perms(0755));

  // And a later call still replaces it.
  auto again = invoke("create_play_shortcut");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200) << again->body;
}

// Save folders holding FIFOs, links to /dev/zero and trees deeper than a
// thread's stack or the path limit: the host answers each call, never hangs.
class HostileSavesHostTest : public HostTest {
 protected:
  // The port side's save folder for user 00000001, below the data root.
  std::filesystem::path savedata() const { return sandbox.data_root() / "gamedata/dev_hdd0/home/00000001/savedata"; }

  void TearDown() override {
    // The host is stopped first, so it is no longer running when the trees are removed.
    HostTest::TearDown();
    testkit::remove_deep_chain(savedata() / "QZRV41729-DEEP", "d");
    testkit::remove_deep_chain(savedata() / "QZRV41729-DEEPER", "d");
    (void)saves::file_ops::remove_all(sandbox.data_root());
  }

  // The status and body of a call, which may take a while on a deep tree (and
  // far longer under a sanitizer on a busy machine) but must answer.
  std::pair<int, std::string> call(const std::string& name, const Json& args = Json::object()) {
    httplib::Client client("127.0.0.1", port);
    // Ten minutes instead of httplib's much shorter default, so a slow walk of a deep tree is not
    // taken for a hang.
    client.set_read_timeout(std::chrono::minutes(10));
    auto res = client.Post(("/invoke/" + name).c_str(), args.dump(), "application/json");
    if (!res) {
      ADD_FAILURE() << name << ": no answer: " << httplib::to_string(res.error());
      // Status 0 stands for no answer; the failure is already recorded.
      return {0, ""};
    }
    return {res->status, res->body};
  }

  // The port's slots as the overview lists them.
  Json port_slots() {
    const auto [status, body] = call("saves_overview");
    EXPECT_EQ(status, 200) << body;
    // A failed overview yields an empty array, so the size checks that follow fail rather than
    // parse an error body.
    return status == 200 ? Json::parse(body)["port"] : Json::array();
  }

  static Json port_slot(std::string_view slot) {
    // An empty slot becomes JSON null, which covers every port slot; e.g. port_slot("") backs up
    // both the FIFO and the ZERO folder in the next test.
    return {{"side", "port"}, {"user", "00000001"}, {"slot", slot.empty() ? Json(nullptr) : Json(slot)}};
  }
};

TEST_F(HostileSavesHostTest, FifosAndDevicesInSlotsAreNotWaitedOn) {
  std::filesystem::create_directories(savedata() / "QZRV41729-FIFO");
  std::filesystem::create_directories(savedata() / "QZRV41729-ZERO");
  for (const char* name : {"PARAM.SFO", "STATE", "ICON0.PNG"}) {
    // Each named file is a FIFO in one slot and a link to /dev/zero in the other; an open of the
    // FIFO can block and a read of /dev/zero never reaches an end.
    ASSERT_EQ(::mkfifo((savedata() / "QZRV41729-FIFO" / name).c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", savedata() / "QZRV41729-ZERO" / name);
  }
  // DATA is the only regular file, 4 bytes long, which is why the backup's size is 4.
  testkit::write_text(savedata() / "QZRV41729-FIFO/DATA", "data");
  start();

  const Json slots = port_slots();
  ASSERT_EQ(slots.size(), 2u);
  for (const Json& slot : slots) {
    // No special file is read in either slot, so neither has an SFO, a state hash or an icon.
    EXPECT_EQ(slot["sfo"], "none");
    EXPECT_EQ(slot["stateHash"], nullptr);
    EXPECT_EQ(slot["icon"], nullptr);
  }

  const auto [status, body] = call("saves_backup", port_slot(""));
  ASSERT_EQ(status, 200) << body;
  const Json made = Json::parse(body);
  EXPECT_EQ(made["slots"], Json::array({"QZRV41729-FIFO", "QZRV41729-ZERO"}));
  EXPECT_EQ(made["size"], 4);
}

TEST_F(HostileSavesHostTest, DeepTreesAnswerWithABackupOrAClearError) {
  std::filesystem::create_directories(savedata() / "QZRV41729-DEEP");
  std::filesystem::create_directories(savedata() / "QZRV41729-DEEPER");
  // A chain 1500 directories deep with a STATE file at the bottom.
  testkit::make_deep_chain(savedata() / "QZRV41729-DEEP", "d", 1500, "STATE");
  // Each level adds a one-letter name and a separator, two characters, so half the path limit plus
  // ten levels puts the file past the limit; e.g. with a limit of 4096, 2058 levels give at least
  // 4116 characters.
  testkit::make_deep_chain(savedata() / "QZRV41729-DEEPER", "d", std::size_t(::pathconf("/", _PC_PATH_MAX)) / 2 + 10,
                           "STATE");
  start();

  const Json slots = port_slots();
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0]["files"], 1);
  EXPECT_EQ(slots[1]["files"], 0);  // its file lies past the path limit

  const auto [deep_status, deep_body] = call("saves_backup", port_slot("QZRV41729-DEEP"));
  // Only the first 200 characters are printed, so a long error does not flood the log.
  ASSERT_EQ(deep_status, 200) << deep_body.substr(0, 200);
  EXPECT_EQ(Json::parse(deep_body)["slots"], Json::array({"QZRV41729-DEEP"}));

  const auto [deeper_status, deeper_body] = call("saves_backup", port_slot("QZRV41729-DEEPER"));
  EXPECT_EQ(deeper_status, 400);
  // The message ends with the system's text for a path that is too long.
  EXPECT_TRUE(deeper_body.ends_with(": File name too long")) << deeper_body.substr(0, 200);
}

}  // namespace
