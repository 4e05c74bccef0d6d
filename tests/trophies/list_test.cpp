// The trophy list from files: finding TROPHY.TRP, languages, unlock times and
// icons, and through the loopback host with a fake install.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings.h"
#include "core/text.h"
#include "fixtures.h"
#include "game_install/install.h"
#include "loopback_app.h"
#include "platform/json.h"
#include "testkit.h"
#include "trophies/trophies.h"
#include "trp_builder.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;
using trptest::trophy;

// Three trophies with ids 0, 5 and 1000. language_mark is appended to each name so a test can tell
// which .SFM file was read.
std::string description(const std::string& title, const std::string& language_mark) {
  return "<?xml version=\"1.0\"?><trophyconf><title-name>" + title + "</title-name>" +
         trophy(R"(id="0" ttype="P" hidden="no")", "Platinum" + language_mark, "Everything") +
         trophy(R"(id="5" ttype="G" hidden="yes")", "Five" + language_mark, "Secret") +
         trophy(R"(id="1000" ttype="B")", "Thousand" + language_mark, "Far") + "</trophyconf>";
}

const std::string png0 = "\x89PNG zero", png5 = "\x89PNG five", png1000 = "\x89PNG thousand";

// The icon members are named after the trophy id, padded to three digits (TROP000, TROP1000).
// trop005.png is lowercase, so icon lookup must ignore case.
std::string full_trp() {
  return trptest::trp({{"TROPCONF.SFM", "conf"},
                       {"TROP.SFM", description("Title &amp; more", "")},
                       {"TROP_07.SFM", description("Titulo", " (pt)")},
                       {"TROP000.PNG", png0},
                       {"trop005.png", png5},
                       {"TROP1000.PNG", png1000}});
}

std::string data_url(const std::string& png) { return "data:image/png;base64," + core::base64(png); }

// vfs() stands for the installed game's file tree, which is searched for TROPHY.TRP. gamedata()
// holds the unlock files, trophies/<commId>.json. failure() returns the list error, or "(listed)"
// when listing succeeds.
class TrophyList : public testkit::SandboxTest {
 protected:
  fs::path vfs() const { return sandbox.root() / "vfs"; }
  fs::path gamedata() const { return sandbox.root() / "gamedata"; }
  fs::path put_trp(const fs::path& folder, const std::string& bytes) {
    fs::create_directories(folder);
    testkit::write_text(folder / "TROPHY.TRP", bytes);
    return folder / "TROPHY.TRP";
  }
  void unlock(const std::string& name, const std::string& text) {
    fs::create_directories(gamedata() / "trophies");
    testkit::write_text(gamedata() / "trophies" / name, text);
  }
  std::string failure(std::string_view language = "pt") {
    auto list = trophies::list(vfs(), gamedata(), language, true);
    return list ? "(listed)" : list.error();
  }
};

TEST_F(TrophyList, WholeList) {
  put_trp(vfs() / "PS3_GAME/TROPDIR/NPWR01234_00", full_trp());
  unlock("NPWR01234.json",
         R"({"trophies": {"0": {"id": 5, "timestamp": 1700000000}, "1": {"id": 5, "timestamp": 9}}})");

  // "pt-BR" reads TROP_07.SFM, and the folder NPWR01234_00 gives commId NPWR01234 and the unlock
  // file NPWR01234.json. Of the two records for id 5 the result keeps 1700000000, not 9. Ids 0 and
  // 1000 have no record, so they stay at 0.
  auto list = trophies::list(vfs(), gamedata(), "pt-BR", true);
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(trophies::to_json(*list), Json::parse(R"j({"commId":"NPWR01234","title":"Titulo","trophies":[
              {"id":0,"grade":"P","name":"Platinum (pt)","detail":"Everything","hidden":false,"unlockedAt":0,"icon":")j" +
                                                  data_url(png0) + R"j("},
              {"id":5,"grade":"G","name":"Five (pt)","detail":"Secret","hidden":true,"unlockedAt":1700000000,"icon":")j" +
                                                  data_url(png5) + R"j("},
              {"id":1000,"grade":"B","name":"Thousand (pt)","detail":"Far","hidden":false,"unlockedAt":0,"icon":")j" +
                                                  data_url(png1000) + R"j("}]})j"));

  // English reads TROP.SFM; without icons every icon stays empty.
  list = trophies::list(vfs(), gamedata(), "en", false);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->title, "Title & more");
  EXPECT_EQ(list->trophies[0].name, "Platinum");
  EXPECT_EQ(list->trophies[1].icon, "");
}

TEST_F(TrophyList, LanguageFallsBackToTropSfm) {
  // The only member is named "trop.sfm" in lowercase and is still found. "pt" falls back to it
  // because no TROP_07.SFM exists.
  put_trp(vfs() / "PS3_GAME/TROPDIR/NPWR01234_00", trptest::trp({{"trop.sfm", description("Only", "")}}));
  auto list = trophies::list(vfs(), gamedata(), "pt", true);
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list->title, "Only");
  // Icons were requested, but there is no PNG member, so every icon stays empty instead of failing
  // the list.
  EXPECT_EQ(list->trophies[0].icon, "");         // no icon member
  EXPECT_EQ(list->trophies[1].unlocked_at, 0U);  // no unlock file
}

TEST_F(TrophyList, WhichContainer) {
  EXPECT_EQ(failure(), "no TROPHY.TRP in the installed game");

  // A container under dev_hdd0/game/<id>/TROPDIR is found when it is the only one. find_trp also
  // returns the name of the folder that holds it.
  put_trp(vfs() / "dev_hdd0/game/QZRV41729/TROPDIR/NPWR09999_00", trptest::trp({{"TROP.SFM", description("hdd", "")}}));
  auto found = trophies::find_trp(vfs());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second, "NPWR09999_00");

  // Once both exist, the PS3_GAME/TROPDIR container is the one listed, so it takes precedence over
  // the dev_hdd0 one.
  put_trp(vfs() / "PS3_GAME/TROPDIR/NPWR01234_00", trptest::trp({{"TROP.SFM", description("game", "")}}));
  auto list = trophies::list(vfs(), gamedata(), "pt", true);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->title, "game");
  EXPECT_EQ(list->comm_id, "NPWR01234");
}

TEST_F(TrophyList, HostileContainers) {
  fs::path folder = vfs() / "PS3_GAME/TROPDIR/NPWR01234_00";
  fs::create_directories(folder);
  // A symlink to a device and a FIFO both read as no container at all, so listing never blocks on
  // them and never reads endless bytes.
  fs::create_symlink("/dev/zero", folder / "TROPHY.TRP");
  EXPECT_EQ(failure(), "no TROPHY.TRP in the installed game");
  fs::remove(folder / "TROPHY.TRP");
  ASSERT_EQ(mkfifo((folder / "TROPHY.TRP").c_str(), 0600), 0);
  EXPECT_EQ(failure(), "no TROPHY.TRP in the installed game");
  fs::remove(folder / "TROPHY.TRP");

  // A file too short for a header, an entry size below 48, and a damaged magic all read as an
  // empty table. They are reported as a missing TROP.SFM, not as a separate header error.
  for (const std::string& bad : {std::string("short"), trptest::trp({{"TROP_07.SFM", "x"}}, 40),
                                 "XX" + trptest::trp({{"TROP.SFM", "x"}}).substr(2)}) {
    put_trp(folder, bad);
    EXPECT_EQ(failure(), "TROPHY.TRP has no TROP.SFM");
  }

  fs::path trp = put_trp(folder, full_trp());
  fs::permissions(trp, fs::perms::none);
  // The read runs unprivileged because a privileged process would ignore the removed permissions.
  // The error is the path followed by the system's error text.
  std::string seen = sandbox.unprivileged([&] { return failure(); });
  EXPECT_EQ(seen, trp.string() + ": Permission denied");
}

TEST_F(TrophyList, UnlockFileNames) {
  // A folder without "_00": empty commId, the unlock file ".json".
  put_trp(vfs() / "PS3_GAME/TROPDIR/NPWR01234", full_trp());
  // Without an "_00" suffix, comm_id is empty, so the unlock file is named just ".json". The outer
  // key "t" still works because parse_unlocked skips the text before the second "{" rather than
  // looking for "trophies".
  unlock(".json", R"({"t": {"a": {"id": 0, "timestamp": 42}}})");
  auto list = trophies::list(vfs(), gamedata(), "pt", false);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->comm_id, "");
  EXPECT_EQ(list->trophies[0].unlocked_at, 42U);

  // Not UTF-8: every trophy stays locked.
  unlock(".json", "{\"t\": {\"a\": {\"id\": 0, \"timestamp\": 42, \"x\": \"\xFF\"}}}");
  list = trophies::list(vfs(), gamedata(), "pt", false);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->trophies[0].unlocked_at, 0U);
}

class LoopbackTrophies : public testkit::LoopbackAppTest {};

TEST_F(LoopbackTrophies, ListsTheInstalledGamesTrophies) {
  core::Settings settings = core::Settings::defaults();
  settings.install_dir = (sandbox.root() / "nowhere").string();
  settings.game_lang = "en";
  // PS3_GAMEDATA_ROOT in extra_env points the command at the sandbox gamedata folder, where the
  // unlock file is written below.
  settings.extra_env = "PS3_GAMEDATA_ROOT=" + (sandbox.root() / "gamedata").string();
  ASSERT_TRUE(core::write_settings(settings));
  auto [status, body] = invoke("list_trophies");
  EXPECT_EQ(status, 400);
  // An install folder that cannot be resolved gives status 400 with resolve_install's own error
  // text as the body.
  EXPECT_EQ(body, game_install::resolve_install(settings.install_dir).error());

  auto install = testkit::make_install(sandbox.root() / "install");
  settings.install_dir = install.dir.string();
  ASSERT_TRUE(core::write_settings(settings));
  EXPECT_EQ(invoke("list_trophies"), std::pair(400, std::string("no TROPHY.TRP in the installed game")));

  fs::path folder = fs::path(install.vfs) / "PS3_GAME/TROPDIR/NPWR01234_00";
  fs::create_directories(folder);
  testkit::write_text(folder / "TROPHY.TRP", full_trp());
  fs::create_directories(sandbox.root() / "gamedata/trophies");
  testkit::write_text(sandbox.root() / "gamedata/trophies/NPWR01234.json",
                      R"({"trophies": {"1": {"id": 1000, "timestamp": 1700000005}}})");
  // The title "Title & more" shows that game_lang "en" reads TROP.SFM. The non-empty icon shows
  // that the command asks for icons. Entry 2 is id 1000, the one unlocked.
  std::tie(status, body) = invoke("list_trophies");
  ASSERT_EQ(status, 200) << body;
  Json answer = Json::parse(body);
  EXPECT_EQ(answer["commId"], "NPWR01234");
  EXPECT_EQ(answer["title"], "Title & more");
  ASSERT_EQ(answer["trophies"].size(), 3U);
  EXPECT_EQ(answer["trophies"][2]["unlockedAt"], 1700000005U);
  EXPECT_EQ(answer["trophies"][2]["icon"], data_url(png1000));
  EXPECT_EQ(body, answer.dump());  // compact, keys in order
}

}  // namespace
