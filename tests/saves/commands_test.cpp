#include "saves/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/app.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "core/text.h"
#include "fixtures.h"
#include "shell/headless/headless_shell.h"
#include "saves/backup.h"
#include "saves/guard.h"
#include "saves/slots.h"
#include "save_files.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;
using saves_test::write;

class SaveCommands : public testkit::SandboxTest {
 protected:
  shell::HeadlessShell shell;
  core::AppState state;
  core::Runtime runtime{1, 1};
  core::App app{shell, state, runtime};
  const std::vector<core::Command> rows = saves::commands();

  saves::Locations where() { return saves::save_locations(core::Settings::defaults()); }
  fs::path port() { return where().port_savedata(); }

  core::Result call(std::string_view name, const Json& args = Json::object()) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const core::Command& c) { return c.name == name; });
    EXPECT_NE(row, rows.end()) << name;
    EXPECT_EQ(row->runs, core::Runs::task) << name;
    return row->run(core::Args(name, args), app);
  }
};

TEST_F(SaveCommands, OverviewAnswersTheWholeRecord) {
  write(port() / "QZRV41729-A/ICON0.PNG", testkit::icon_png());
  write(where().rpcs3_homes / "00000002/savedata/QZRV41729-B/STATE", "s");
  fs::create_directories(where().rpcs3_homes / "00000001");
  write(where().backups / "x/backup.json", R"({"created": 3})");

  const auto overview = call("saves_overview");
  ASSERT_TRUE(overview) << overview.error();
  std::vector<std::string> keys;
  for (const auto& [key, value] : overview->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"port", "rpcs3", "rpcs3Users", "backups", "portDir", "rpcs3Dir",
                                            "backupsDir", "gameRunning", "rpcs3Running"}));
  EXPECT_EQ((*overview)["port"][0]["icon"], "data:image/png;base64," + core::base64(testkit::icon_png()));
  EXPECT_EQ((*overview)["rpcs3"][0]["user"], "00000002");
  EXPECT_EQ((*overview)["rpcs3Users"], Json::parse(R"(["00000001","00000002"])"));
  EXPECT_EQ((*overview)["backups"][0]["id"], "x");
  EXPECT_EQ((*overview)["portDir"], port().string());
  EXPECT_EQ((*overview)["rpcs3Dir"], where().rpcs3_homes.string());
  EXPECT_EQ((*overview)["backupsDir"], where().backups.string());
  EXPECT_EQ((*overview)["gameRunning"], false);
  EXPECT_EQ((*overview)["rpcs3Running"], false);
}

// A thousand slots, each with a 250 KiB ICON0.PNG (what a small archive can
// bring in): zeros are no icon, and PNG files of that size are shown only while
// the reply's budget for icons lasts, the port's first. The reply stays small.
TEST_F(SaveCommands, OverviewOfAThousandLargeIconsStaysSmall) {
  constexpr std::size_t slots = 1000;
  constexpr std::uintmax_t icon_bytes = 250 * 1024;
  const auto make_slots = [](const fs::path& savedata, std::size_t first, std::size_t count, std::string_view head) {
    for (std::size_t i = first; i < first + count; ++i) {
      const fs::path icon = savedata / fmt::format("QZRV41729-{:04}", i) / "ICON0.PNG";
      write(icon, head);
      fs::resize_file(icon, icon_bytes);  // the rest zeros, taking no room on the disk
    }
  };
  const auto icons = [](const Json& list) {
    std::vector<std::string> found;
    for (const Json& slot : list) {
      if (!slot["icon"].is_null()) found.push_back(slot["icon"]);
    }
    return found;
  };

  make_slots(port(), 0, slots, "");
  auto overview = call("saves_overview");
  ASSERT_TRUE(overview) << overview.error();
  ASSERT_EQ((*overview)["port"].size(), slots);
  EXPECT_TRUE(icons((*overview)["port"]).empty());
  EXPECT_LT(overview->dump().size(), std::size_t(1) << 20);

  fs::remove_all(port());
  const std::string head = saves_test::png_header(320, 176);
  make_slots(port(), 0, slots / 2, head);
  make_slots(where().rpcs3_savedata("00000001"), slots / 2, slots / 2, head);
  overview = call("saves_overview");
  ASSERT_TRUE(overview) << overview.error();
  ASSERT_EQ((*overview)["port"].size() + (*overview)["rpcs3"].size(), slots);
  const auto port_icons = icons((*overview)["port"]);
  EXPECT_FALSE(port_icons.empty());
  EXPECT_LT(port_icons.size(), slots / 2);
  EXPECT_EQ((*overview)["port"][0]["icon"],
            "data:image/png;base64," + core::base64(head + std::string(icon_bytes - head.size(), '\0')));
  EXPECT_TRUE(icons((*overview)["rpcs3"]).empty());
  std::size_t icon_text = 0;
  for (const std::string& icon : port_icons) icon_text += icon.size();
  EXPECT_LE(icon_text, saves::icons_max_text);
  EXPECT_LE(overview->dump().size(), std::size_t(16) << 20);
}

// A thousand slots whose PARAM.SFO carries 85 KiB in each of TITLE, SUB_TITLE
// and DETAIL (what a small archive can bring in): the slots of both stores show
// their texts cut to their bounds, and the reply stays small, also when the
// texts are control characters, which JSON writes six times as long.
TEST_F(SaveCommands, OverviewOfAThousandLargeTextsStaysSmall) {
  constexpr std::size_t slots = 1000;
  struct Case {
    char filler;
    std::size_t escaped;  // the bytes JSON writes for one filler
    std::size_t length;   // of each text; past every bound either way
  };
  for (const Case c : {Case{'x', 1, 85 * 1024}, Case{'\x01', 6, 4 * 1024}}) {
    fs::remove_all(port());
    fs::remove_all(where().rpcs3_homes);
    const std::string big(c.length, c.filler);
    const fs::path sfo = sandbox.root() / "PARAM.SFO";
    fs::remove(sfo);
    testkit::write_param_sfo(sfo, {{"TITLE", big}, {"SUB_TITLE", big}, {"DETAIL", big}}, testkit::SfoForm::binary);
    // Links to one file: a thousand slots take the room of one.
    for (std::size_t i = 0; i < slots; ++i) {
      const fs::path savedata = i < slots / 2 ? port() : where().rpcs3_savedata("00000001");
      const fs::path slot = savedata / fmt::format("QZRV41729-{:04}", i);
      fs::create_directories(slot);
      fs::create_hard_link(sfo, slot / "PARAM.SFO");
    }

    const auto overview = call("saves_overview");
    ASSERT_TRUE(overview) << overview.error();
    ASSERT_EQ((*overview)["port"].size() + (*overview)["rpcs3"].size(), slots);
    std::size_t cut = 0;
    for (const char* store : {"port", "rpcs3"}) {
      for (const Json& slot : (*overview)[store]) {
        cut += slot["title"] == big.substr(0, saves::title_max_bytes / c.escaped) &&
               slot["subtitle"] == big.substr(0, saves::subtitle_max_bytes / c.escaped) &&
               slot["detail"] == big.substr(0, saves::detail_max_bytes / c.escaped);
      }
    }
    EXPECT_EQ(cut, slots) << int(c.filler);
    EXPECT_LE(overview->dump().size(), std::size_t(16) << 20) << int(c.filler);
  }
}

// A backup takes a slot's SUB_TITLE or TITLE as its label cut as the slot shows
// it; the list cuts the labels a backup holds whole, leaving its file as it
// is, and holds the labels of the newest backups while they fit its bound:
// one past it keeps none (the page names its slots instead).
TEST_F(SaveCommands, BackupLabelsStayWithinBounds) {
  const std::string big(85 * 1024, 's');
  write(port() / "QZRV41729-A/PARAM.SFO", "TITLE=t\nSUB_TITLE=" + big + "\n");
  write(port() / "QZRV41729-B/PARAM.SFO", "TITLE=" + big + "\nSUB_TITLE=\n");
  const auto made = call("saves_backup", Json{{"side", "port"}, {"user", "00000001"}, {"slot", nullptr}});
  ASSERT_TRUE(made) << made.error();
  const Json made_labels = {{"QZRV41729-A", big.substr(0, saves::label_max_bytes)},
                            {"QZRV41729-B", big.substr(0, saves::label_max_bytes)}};
  EXPECT_EQ((*made)["labels"], made_labels);
  EXPECT_LT(fs::file_size(where().backups / (*made)["id"].get<std::string>() / "backup.json"), std::size_t(4096));

  // Older backups, as an earlier version or anyone else wrote them: a thousand
  // labels each, every one with a character across the bound.
  constexpr std::size_t labels = 1000;
  const std::string long_label = std::string(saves::label_max_bytes - 1, 'l') + "\xC3\xA9" + std::string(600, 'l');
  std::vector<std::string> names;
  Json old_labels = Json::object();
  for (std::size_t i = 0; i < labels; ++i) {
    names.push_back(fmt::format("QZRV41729-{:04}", i));
    old_labels[names.back()] = long_label;
  }
  std::vector<std::string> old_files;
  for (int created = 4; created >= 1; --created) {
    const Json record = {{"created", created}, {"slots", names}, {"labels", old_labels}};
    old_files.push_back(record.dump(2));
    write(where().backups / fmt::format("old-{}", created) / "backup.json", old_files.back());
  }
  const std::string long_word(100 * 1024, 'r');
  write(where().backups / "small/backup.json",
        R"({"created": 0, "slots": ["QZRV41729-A"], "labels": {"QZRV41729-A": "Old"}, "reason": ")" + long_word +
            R"(", "user": ")" + long_word + R"("})");

  const auto overview = call("saves_overview");
  ASSERT_TRUE(overview) << overview.error();
  const Json& backups = (*overview)["backups"];
  ASSERT_EQ(backups.size(), 6u);
  EXPECT_EQ(backups[0]["labels"], made_labels);
  // Each old backup's labels take about 400 KB: two fit the bound, the next two do not.
  for (std::size_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(backups[i]["slots"].size(), labels) << i;
    const Json& listed = backups[i]["labels"];
    if (i <= 2) {
      ASSERT_EQ(listed.size(), labels) << i;
      std::size_t cut = 0;
      for (const auto& [name, label] : listed.items()) cut += label == std::string(saves::label_max_bytes - 1, 'l');
      EXPECT_EQ(cut, labels) << i;
    } else {
      EXPECT_EQ(listed, Json::object()) << i;
    }
  }
  EXPECT_EQ(backups[5]["labels"], Json({{"QZRV41729-A", "Old"}}));
  EXPECT_EQ(backups[5]["reason"], long_word.substr(0, saves::label_max_bytes));
  EXPECT_EQ(backups[5]["user"], long_word.substr(0, saves::label_max_bytes));
  EXPECT_LE(backups.dump().size(), saves::labels_max_text + (std::size_t(128) << 10));
  for (int created = 4; created >= 1; --created) {
    EXPECT_EQ(testkit::read_text(where().backups / fmt::format("old-{}", created) / "backup.json"),
              old_files[std::size_t(4 - created)]);
  }
}

TEST_F(SaveCommands, OverviewWithNothingOnDiskStillNamesTheFolders) {
  const auto overview = call("saves_overview");
  ASSERT_TRUE(overview);
  EXPECT_EQ((*overview)["port"], Json::array());
  EXPECT_EQ((*overview)["rpcs3"], Json::array());
  EXPECT_EQ((*overview)["rpcs3Users"], Json::array());
  EXPECT_EQ((*overview)["backups"], Json::array());
  EXPECT_EQ((*overview)["portDir"], port().string());
  EXPECT_EQ((*overview)["rpcs3Dir"], where().rpcs3_homes.string());
  EXPECT_EQ((*overview)["backupsDir"], where().backups.string());
}

TEST_F(SaveCommands, RunningFlagsComeFromTheStoredGameAndPgrep) {
  struct Case {
    const char* running;  // names the fake pgrep finds
    bool stored_game;
    bool game;
    bool rpcs3;
  };
  for (const Case& c : {Case{"", true, true, false}, Case{"Quorvane2Recomp", false, true, false},
                        Case{"rpcs3", false, false, true}, Case{"RPCS3", false, false, true}}) {
    sandbox.set_env("FAKE_PGREP_RUNNING", c.running);
    state.game_pid.set(c.stored_game ? std::optional<pid_t>(4242) : std::nullopt);
    const auto overview = call("saves_overview");
    ASSERT_TRUE(overview);
    EXPECT_EQ((*overview)["gameRunning"], c.game) << c.running;
    EXPECT_EQ((*overview)["rpcs3Running"], c.rpcs3) << c.running;
  }
}

TEST_F(SaveCommands, GuardedCommandsRefuseWhileTheGameRuns) {
  write(port() / "QZRV41729-A/STATE", "s");
  write(where().backups / "x/backup.json", "{}");
  const Json backup_args = {{"side", "port"}, {"user", "00000001"}, {"slot", nullptr}};
  const Json delete_slot_args = {{"side", "port"}, {"user", "00000001"}, {"slot", "QZRV41729-A"}};
  const Json delete_backup_args = {{"id", "x"}};

  auto refused_everywhere = [&] {
    for (const auto& [name, args] :
         {std::pair{"saves_backup", backup_args}, std::pair{"saves_delete_slot", delete_slot_args},
          std::pair{"saves_delete_backup", delete_backup_args}}) {
      const auto result = call(name, args);
      ASSERT_FALSE(result) << name;
      EXPECT_EQ(result.error(), "the game is running: close it before changing saves");
    }
    EXPECT_TRUE(fs::exists(port() / "QZRV41729-A/STATE"));
    EXPECT_TRUE(fs::exists(where().backups / "x"));
    EXPECT_EQ(saves::list_backups(where()).size(), 1u);
  };

  state.game_pid.set(1234);
  refused_everywhere();
  state.game_pid.set(std::nullopt);
  sandbox.set_env("FAKE_PGREP_RUNNING", "Quorvane2Recomp");
  refused_everywhere();

  // The emulator running does not stop them.
  sandbox.set_env("FAKE_PGREP_RUNNING", "rpcs3 RPCS3");
  const auto made = call("saves_backup", backup_args);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ((*made)["reason"], "manual");
  const auto deleted = call("saves_delete_slot", delete_slot_args);
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ((*deleted)["reason"], "before-delete");
  EXPECT_FALSE(fs::exists(port() / "QZRV41729-A"));
  EXPECT_EQ(call("saves_delete_backup", delete_backup_args), core::Result(Json(nullptr)));
  EXPECT_FALSE(fs::exists(where().backups / "x"));
  // Nothing left to copy: null.
  EXPECT_EQ(call("saves_backup", backup_args), core::Result(Json(nullptr)));
}

TEST_F(SaveCommands, TheGuardWaitsForTheGameLockAndChecksAgain) {
  write(port() / "QZRV41729-A/STATE", "s");
  std::atomic<bool> finished{false};
  core::Result result;
  std::thread command;
  {
    // A game start holds the lock: the save command waits for it...
    auto game = state.game_pid.lock();
    command = std::thread([&] {
      result = call("saves_backup", {{"side", "port"}, {"user", "00000001"}, {"slot", "QZRV41729-A"}});
      finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(finished);
    *game = 99;
  }
  command.join();
  // ...and then sees the stored game and changes nothing.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the game is running: close it before changing saves");
  EXPECT_FALSE(fs::exists(where().backups));
}

TEST_F(SaveCommands, TheGuardHoldsTheGameLockForTheWholeOperation) {
  std::atomic<bool> stored{false};
  std::thread start;
  const auto result = saves::with_saves(state, [&](const saves::SaveContext&) -> std::expected<int, std::string> {
    // A game start during the operation has to wait until it returns.
    start = std::thread([&] {
      state.game_pid.set(77);
      stored = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stored);
    return 1;
  });
  start.join();
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(stored);
}

TEST_F(SaveCommands, ArgumentsAreDecodedStrictly) {
  auto side = call("saves_backup", {{"side", "disc"}, {"user", "00000001"}, {"slot", nullptr}});
  ASSERT_FALSE(side);
  EXPECT_NE(side.error().find("side"), std::string::npos);
  auto missing = call("saves_delete_slot", {{"side", "port"}, {"user", "00000001"}});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("slot"), std::string::npos);
  EXPECT_FALSE(call("saves_delete_backup", {{"id", 3}}));
}

}  // namespace
