// The slot-replacing save commands through the launcher's command table and the loopback host.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "core/settings.h"
#include "platform/json.h"
#include "platform/programs.h"
#include "saves/slots.h"
#include "loopback_app.h"
#include "save_files.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;

using saves_test::slot;

class LoopbackSaves : public testkit::LoopbackAppTest {
 protected:
  void SetUp() override {
    LoopbackAppTest::SetUp();
    platform::set_programs(sandbox.fake_programs());
  }

  saves::Locations where() { return saves::save_locations(core::Settings::defaults()); }

  void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    testkit::write_text(file, text);
  }
};

TEST_F(LoopbackSaves, ReplacingCommandsAnswerTheReport) {
  write(where().port_savedata() / slot / "PARAM.SFO", "TITLE=t\n");
  write(where().port_savedata() / slot / "DATA", "port");
  fs::create_directories(where().rpcs3_homes / "00000002");
  const Json export_args = {{"slot", slot}, {"user", "00000002"}};

  // Only the emulator user's folder exists, with no slot in it, so this first export replaces
  // nothing and reports a null backup.
  auto [status, body] = invoke("saves_export_rpcs3", export_args);
  ASSERT_EQ(status, 200) << body;
  EXPECT_EQ(body, Json({{"backup", nullptr}, {"slots", {slot}}}).dump());

  std::set<std::string> reasons;
  // Invokes a command that must replace a slot. It checks that the report has exactly "backup"
  // then "slots", records the backup's reason, and returns its id so a later restore can name it.
  auto replaced = [&](const std::string& name, const Json& args) {
    auto [code, text] = invoke(name, args);
    EXPECT_EQ(code, 200) << name << ": " << text;
    const Json report = Json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"backup", "slots"})) << name;
    EXPECT_EQ(report["slots"], Json({slot})) << name;
    reasons.insert(report["backup"]["reason"].get<std::string>());
    return report["backup"]["id"].get<std::string>();
  };
  replaced("saves_export_rpcs3", export_args);
  const std::string import_backup = replaced("saves_import_rpcs3", {{"user", "00000002"}, {"slot", slot}});
  // DATA is changed after the import, so restoring the before-import backup must visibly bring
  // back "port".
  write(where().port_savedata() / slot / "DATA", "changed");
  // A null slot asks for every slot the backup holds, here just the one.
  replaced("saves_restore", {{"id", import_backup}, {"slot", nullptr}});
  EXPECT_EQ(testkit::read_text(where().port_savedata() / slot / "DATA"), "port");
  EXPECT_EQ(reasons, (std::set<std::string>{"before-export", "before-import", "before-restore"}));

  auto [code, text] = invoke("saves_overview", Json::object());
  ASSERT_EQ(code, 200) << text;
  std::set<std::string> listed;
  const Json overview = Json::parse(text);
  // Compared as sets, the overview's backups must carry exactly the three reasons seen: one per
  // replacing call after the first export.
  for (const auto& backup : overview["backups"]) listed.insert(backup["reason"].get<std::string>());
  EXPECT_EQ(listed, reasons);
}

TEST_F(LoopbackSaves, ReplacingCommandsRefuseWhileTheGameRuns) {
  write(where().port_savedata() / slot / "PARAM.SFO", "TITLE=t\n");
  write(where().rpcs3_savedata("00000002") / slot / "PARAM.SFO", "TITLE=e\n");
  // With the game process reported as running, every replacing command must be refused the same
  // way.
  sandbox.set_env("FAKE_PGREP_RUNNING", "Quorvane2Recomp");
  for (const auto& [name, args] : {std::pair{"saves_export_rpcs3", Json{{"slot", slot}, {"user", "00000002"}}},
                                   std::pair{"saves_import_rpcs3", Json{{"user", "00000002"}, {"slot", slot}}},
                                   std::pair{"saves_restore", Json{{"id", "x"}}}}) {
    // Even the id "x", which names no backup, gets the running-game refusal, so this check comes
    // before the id is looked up.
    EXPECT_EQ(invoke(name, args), std::pair(400, std::string("the game is running: close it before changing saves")))
        << name;
  }
  // Nothing is written: the port slot is unchanged and no backups folder is ever created.
  EXPECT_EQ(testkit::read_text(where().port_savedata() / slot / "PARAM.SFO"), "TITLE=t\n");
  EXPECT_FALSE(fs::exists(where().backups));
}

}  // namespace
