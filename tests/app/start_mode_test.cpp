/*
 * Tests how the launcher reads its command line and launcher flag: parsing the flag's text,
 * choosing among window, setup and direct play, taking the copy path from "--game", spotting
 * "--play", and the startup hook that records the play request and exit-with-game. Table tests
 * print each failing case's arguments. The hook tests share two counters that the fixture zeroes
 * and its hook bumps, so the number of syncs can be checked against the number of cases.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/mode.h"
#include "app/requested.h"
#include "app/run.h"
#include "app/startup.h"
#include "core/app_state.h"
#include "harness.h"

namespace {

using Args = std::vector<std::string>;
using app::StartKind;

// Only a single "1" turns the flag on, and surrounding blanks are allowed. A null value, printed
// as "(unset)", gives false, and so do leading zeros, words, two ones and extra non-blank bytes.
TEST(LauncherFlag, OnOnlyForOneWithBlanksAround) {
  struct Case {
    const char* value;
    bool on;
  };
  const Case cases[] = {
      {nullptr, false},
      {"", false},
      {"1", true},
      {" 1 ", true},
      {"\t1\n", true},
      {"\u00a01", true},
      {"01", false},
      {"true", false},
      {"1 1", false},
      {"1a", false},
      {"0", false},
      {"\xff"
       "1",
       false},
      {"1\xff", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::launcher_flag(c.value), c.on) << (c.value ? c.value : "(unset)");
  }
}

// "--prepare" beats "--play" in either order and needs no flag. Direct play needs both "--play"
// and the flag; without the flag "--play" stays a window. The first argument is the program name
// and is never read as an option.
TEST(StartMode, PicksTheModeFromArgumentsAndFlag) {
  struct Case {
    Args args;
    bool flag;
    StartKind kind;
  };
  const Case cases[] = {
      {{"launcher"}, false, StartKind::window},
      {{"launcher"}, true, StartKind::window},
      {{"launcher", "--prepare"}, false, StartKind::setup},
      {{"launcher", "--prepare", "--play"}, true, StartKind::setup},
      {{"launcher", "--play", "--prepare"}, true, StartKind::setup},
      {{"launcher", "--play"}, false, StartKind::window},
      {{"launcher", "--play"}, true, StartKind::direct_play},
      // Only exact "--prepare" after the program name counts.
      {{"launcher", "--Prepare"}, false, StartKind::window},
      {{"launcher", "--prepare=1"}, false, StartKind::window},
      {{"launcher", "-prepare"}, false, StartKind::window},
      {{"--prepare"}, false, StartKind::window},
      {{"--play"}, true, StartKind::window},
      {{"launcher", "--PLAY"}, true, StartKind::window},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::mode(c.args, c.flag).kind, c.kind) << testing::PrintToString(c.args) << " flag " << c.flag;
  }
}

// The copy path from "--game" is kept in every kind of mode, whether it is given after "=" or as
// the next argument.
TEST(StartMode, EveryModeCarriesTheCopy) {
  EXPECT_EQ(app::mode({"l", "--prepare", "--game", "/g"}, false), (app::StartMode{StartKind::setup, "/g"}));
  EXPECT_EQ(app::mode({"l", "--game=/g", "--play"}, true), (app::StartMode{StartKind::direct_play, "/g"}));
  EXPECT_EQ(app::mode({"l", "--game", "/g"}, false), (app::StartMode{StartKind::window, "/g"}));
  // "--game" takes the next argument as its value, and "--play" still counts.
  EXPECT_EQ(app::mode({"l", "--game", "--play"}, true), (app::StartMode{StartKind::direct_play, "--play"}));
}

// Only the first "--game" decides. An empty value, or a "--game" with nothing after it, gives
// nullopt even when a later one has a value. After "=" the rest is taken verbatim, blanks and a
// further "=" included.
TEST(PathArg, ReadsTheFirstGameOption) {
  struct Case {
    Args args;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {{"l"}, std::nullopt},
      {{"l", "--game=/copy"}, "/copy"},
      {{"l", "--game", "/copy"}, "/copy"},
      {{"l", "--game=", "--game", "/later"}, std::nullopt},
      {{"l", "--game"}, std::nullopt},
      {{"l", "--game", ""}, std::nullopt},
      {{"l", "--game", "", "--game", "/later"}, std::nullopt},
      {{"l", "--game", "--play"}, "--play"},
      {{"l", "--game", "/a", "--game=/b"}, "/a"},
      {{"l", "--game=/b", "--game", "/a"}, "/b"},
      {{"l", "--game= spaced /x "}, " spaced /x "},
      {{"l", "--game==x"}, "=x"},
      {{"--game", "/copy"}, std::nullopt},
      {{"--game=/copy"}, std::nullopt},
      {{"l", "--Game", "/copy"}, std::nullopt},
      {{"l", "--gamex", "/copy"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::path_arg(c.args, "--game"), c.value) << testing::PrintToString(c.args);
  }
}

// Other options before "--play" don't hide it; the match must be exact.
TEST(PlayRequested, OnlyExactPlayAfterTheProgramName) {
  EXPECT_FALSE(app::requested({}));
  EXPECT_FALSE(app::requested({"--play"}));
  EXPECT_FALSE(app::requested({"l", "--playx"}));
  EXPECT_FALSE(app::requested({"l", "--play=1"}));
  EXPECT_TRUE(app::requested({"l", "--play"}));
  EXPECT_TRUE(app::requested({"l", "--game", "/g", "--exit-with-game", "--play"}));
}

// Counts every call of the fixture's hook. Both counters are namespace globals because the hook
// lambda captures nothing.
std::atomic<int> icon_syncs{0};
// Syncs that found a flag already recorded: the hook starts the sync first.
std::atomic<int> late_icon_syncs{0};

class StartupHook : public testing::Test {
 protected:
  void SetUp() override {
    icon_syncs = 0;
    late_icon_syncs = 0;
  }
  const core::Hooks hooks{[](core::App& app) {
    ++icon_syncs;
    if (app.state.play_request.get() || app.state.exit_with_game.get()) ++late_icon_syncs;
  }};
};

// --exit-with-game counts only together with an exact --play. One sync per case and no late sync
// show that the hook syncs before it records either flag.
TEST_F(StartupHook, RecordsPlayRequestAndExitWithGame) {
  struct Case {
    Args args;
    bool play_request;
    bool exit_with_game;
  };
  const Case cases[] = {
      {{"l"}, false, false},
      {{"l", "--play"}, true, false},
      {{"l", "--exit-with-game"}, false, false},
      {{"l", "--play", "--exit-with-game"}, true, true},
      {{"l", "--exit-with-game", "--play"}, true, true},
      {{"l", "--exit-with-game", "--game", "/g", "--play"}, true, true},
      {{"--play", "--exit-with-game"}, false, false},
      {{"l", "--play=1", "--exit-with-game"}, false, false},
      {{"l", "--play", "--exit-with-game=1"}, true, false},
  };
  for (const auto& c : cases) {
    Harness h;
    h.app.hooks = &hooks;
    app::startup_hook(h.app, c.args);
    EXPECT_EQ(h.state.play_request.get(), c.play_request) << testing::PrintToString(c.args);
    EXPECT_EQ(h.state.exit_with_game.get(), c.exit_with_game) << testing::PrintToString(c.args);
  }
  EXPECT_EQ(icon_syncs, static_cast<int>(std::size(cases)));
  EXPECT_EQ(late_icon_syncs, 0);
}

// Reading the request clears it: the first take answers true and the second false.
TEST_F(StartupHook, PlayRequestIsTakenOnce) {
  Harness h;
  app::startup_hook(h.app, {"l", "--play"});
  const auto& table = app::command_table();
  auto first = h.call(table, "take_play_request");
  auto second = h.call(table, "take_play_request");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->result, platform::Json(true));
  EXPECT_EQ(second->result, platform::Json(false));
}

TEST_F(StartupHook, WithoutPlayTheRequestIsFalse) {
  Harness h;
  app::startup_hook(h.app, {"l", "--exit-with-game"});
  auto answer = h.call(app::command_table(), "take_play_request");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result, platform::Json(false));
}

}  // namespace
