/*
 * Tests reading the game's log: the default log under the data root, the log a start records in
 * the app state, the cut to a tail that begins at a whole line, and files that are not regular,
 * which read as missing. GameLogTest wraps read_game_log, and the size-limit cases run as a
 * parametrized suite over logs from numbered_lines, whose line positions are known in advance. The
 * last tests cover log_paths and game_log_file, which give the paths for a start.
 */
#include "game/game_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>

#include "core/app_state.h"
#include "core/settings.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

class GameLogTest : public testkit::SandboxTest {
 protected:
  core::AppState state;

  // Every path in these tests is compared with this one: logs/game.log under the sandbox's data
  // root.
  fs::path default_log() { return sandbox.data_root() / "logs/game.log"; }

  void write_log(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    testkit::write_text(path, bytes);
  }

  // On an error the EXPECT records a failure and an empty GameLog comes back, so the checks after
  // it still run.
  game::GameLog read(std::optional<std::uint64_t> max_bytes = std::nullopt) {
    auto log = game::read_game_log(state, max_bytes);
    EXPECT_TRUE(log) << log.error();
    return log.value_or(game::GameLog{});
  }
};

// With no log file the read is no error: the record names the default path, reports it as missing,
// and has zero size and time and empty text.
TEST_F(GameLogTest, MissingLogIsNoError) {
  const auto log = read();
  EXPECT_EQ(game::to_json(log).dump(), platform::Json({{"path", default_log().string()},
                                                       {"exists", false},
                                                       {"size", 0},
                                                       {"modified", 0},
                                                       {"text", ""},
                                                       {"truncated", false}})
                                           .dump());
}

TEST_F(GameLogTest, ReadsTheLatestStartsLogWithItsTime) {
  write_log(default_log(), "default\n");
  EXPECT_EQ(read().text, "default\n");

  const auto report_log = sandbox.root() / "reports/20240501-120000/game.log";
  // The file holds 20 bytes: 9 for "line one\n", 4 for "bad ", the lone 0xFF byte that is not
  // UTF-8, and 6 for " byte\n". The size counts file bytes, while the text carries the 3-byte
  // replacement character in place of that byte.
  write_log(report_log, "line one\nbad \xFF byte\n");
  // Both the access and the modification time are set, so that modified can be compared exactly.
  struct utimbuf times {
    1700000000, 1700000000
  };
  ASSERT_EQ(::utime(report_log.c_str(), &times), 0);
  // Once the state names a start's log, the read follows that log even though the default log
  // still exists.
  state.game_log.set(report_log);

  const auto log = read();
  EXPECT_EQ(log.path, report_log.string());
  EXPECT_TRUE(log.exists);
  EXPECT_EQ(log.size, 20u);
  EXPECT_EQ(log.modified, 1700000000u);
  EXPECT_EQ(log.text, "line one\nbad \xEF\xBF\xBD byte\n");
  EXPECT_FALSE(log.truncated);
  EXPECT_EQ(game::log_paths(state)["game"], report_log.string());
}

/// `bytes` of numbered lines, 100 bytes each with their line feed.
std::string numbered_lines(std::size_t bytes) {
  // Each full line is 100 bytes: its index from byte 0, then spaces, then a line feed at byte 99.
  // A short last line has no line feed, so numbered_lines(250) gives lines "0" and "1" and then 50
  // bytes that start with "2".
  std::string text(bytes, ' ');
  for (std::size_t at = 0; at < bytes; at += 100) {
    const std::string number = std::to_string(at / 100);
    // The min cuts the index short when fewer bytes remain than it has digits.
    text.replace(at, std::min(number.size(), bytes - at), number, 0, std::min(number.size(), bytes - at));
    if (at + 99 < bytes) text[at + 99] = '\n';
  }
  return text;
}

struct Limit {
  const char* name;
  std::optional<std::uint64_t> max_bytes;
  // The size of the log that is written, which log.size must report in full.
  std::size_t file_bytes;
  std::size_t read_bytes;  // the limit that applies
};

class GameLogLimits : public GameLogTest, public ::testing::WithParamInterface<Limit> {};

TEST_P(GameLogLimits, TruncatedTailStartsAtAWholeLine) {
  const auto& c = GetParam();
  const std::string text = numbered_lines(c.file_bytes);
  write_log(default_log(), text);

  const auto log = read(c.max_bytes);
  EXPECT_EQ(log.size, c.file_bytes);
  EXPECT_EQ(log.truncated, c.file_bytes > c.read_bytes);
  // The expected tail is the last read_bytes bytes; when the file was cut, everything up to and
  // including the first line feed is dropped. With 5001 bytes and a limit of 5000, the tail starts
  // at byte 1, inside line "0". That line's feed at byte 99 is dropped, leaving 4901 bytes from
  // line "1".
  std::string tail = text.substr(text.size() - std::min(text.size(), c.read_bytes));
  if (log.truncated) tail = tail.substr(tail.find('\n') + 1);
  EXPECT_EQ(log.text.size(), tail.size());
  EXPECT_TRUE(log.text == tail);
}

// The limits are clamped: 10 is raised to 4096, 100 MiB is lowered to 8 MiB, and no limit means
// 512 KiB. A file of exactly the limit is not cut, so it keeps line "0".
INSTANTIATE_TEST_SUITE_P(Sizes, GameLogLimits,
                         ::testing::Values(Limit{"raised_to_4_KiB", 10, 10000, 4096},
                                           Limit{"lowered_to_8_MiB", 100u << 20, 9u << 20, 8u << 20},
                                           Limit{"default_512_KiB", std::nullopt, 600u << 10, 512u << 10},
                                           Limit{"exactly_the_limit_keeps_its_first_line", std::nullopt, 512u << 10,
                                                 512u << 10},
                                           Limit{"given_limit", 5000, 5001, 5000}),
                         [](const auto& test) { return std::string(test.param.name); });

// When the kept tail holds no line feed, all 4096 bytes come back rather than nothing.
TEST_F(GameLogTest, TailWithoutLineFeedIsAnsweredWhole) {
  write_log(default_log(), "first\n" + std::string(5000, 'x'));
  const auto log = read(4096);
  EXPECT_TRUE(log.truncated);
  EXPECT_EQ(log.text, std::string(4096, 'x'));
}

TEST_F(GameLogTest, OtherThanARegularFileReadsAsMissing) {
  fs::create_directories(default_log().parent_path());
  ASSERT_EQ(::mkfifo(default_log().c_str(), 0600), 0);
  EXPECT_FALSE(read().exists);  // and does not wait for a writer
  fs::remove(default_log());
  // A link to a device reads as missing too, just like the FIFO.
  fs::create_symlink("/dev/zero", default_log());
  EXPECT_FALSE(read().exists);
}

// Saves default to gamedata under the data root, and an extra environment line setting
// PS3_GAMEDATA_ROOT replaces that path.
TEST_F(GameLogTest, LogPathsNameTheGameDataRoot) {
  auto paths = game::log_paths(state);
  EXPECT_EQ(paths.dump(),
            platform::Json({{"game", default_log().string()}, {"saves", (sandbox.data_root() / "gamedata").string()}})
                .dump());
  core::Settings settings = core::Settings::defaults();
  settings.extra_env = "PS3_GAMEDATA_ROOT=/elsewhere/data";
  ASSERT_TRUE(core::write_settings(settings));
  EXPECT_EQ(game::log_paths(state)["saves"], "/elsewhere/data");
}

TEST_F(GameLogTest, LogFileOfAStart) {
  // Inside a report directory the log is that directory's game.log. With no directory it is the
  // default log, whose directory the call creates.
  EXPECT_EQ(game::game_log_file(fs::path("/reports/r1")), fs::path("/reports/r1/game.log"));
  EXPECT_EQ(game::game_log_file(std::nullopt), default_log());
  EXPECT_TRUE(fs::is_directory(default_log().parent_path()));

  // A plain file standing where the home's Library directory was makes creating the log directory
  // fail, and the error carries the "Not a directory" message.
  fs::remove_all(sandbox.home() / "Library");
  testkit::write_text(sandbox.home() / "Library", "");
  EXPECT_EQ(game::game_log_file(std::nullopt), std::unexpected(std::string("Not a directory")));
}

}  // namespace
