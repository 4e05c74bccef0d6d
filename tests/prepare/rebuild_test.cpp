/*
 * Tests prepare::rebuild_command, which builds the Python command running rebuild.py from a
 * RebuildRequest, and rebuild_request_from_json, which decodes that request. In every case here
 * the arguments start with -u and the script and end with --nice 10. Between them come one --game
 * per entry, --out when out is set, then --dry-run and --force. The command also carries PATH set
 * to the tool path, piped output and its own process group.
 */
#include "prepare/rebuild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scoped_cwd.h"
#include "testkit.h"
#include "tools/tools.h"

namespace {

namespace fs = std::filesystem;
using prepare::RebuildRequest;
using Args = std::vector<std::string>;

class RebuildCommandTest : public testkit::SandboxTest {};

TEST_F(RebuildCommandTest, ArgumentsFollowTheRequest) {
  struct Case {
    RebuildRequest request;
    Args args;
  };
  // Request fields are games, out, dry run, force. An empty out gives no --out, and an empty games
  // entry is still passed.
  const Case cases[] = {
      {{{}, "", false, false}, {"-u", "/p/rebuild.py", "--nice", "10"}},
      {{{"/a", "/b"}, "/out dir", false, false},
       {"-u", "/p/rebuild.py", "--game", "/a", "--game", "/b", "--out", "/out dir", "--nice", "10"}},
      {{{"/ spaced copy ", ""}, "", true, true},
       {"-u", "/p/rebuild.py", "--game", "/ spaced copy ", "--game", "", "--dry-run", "--force", "--nice", "10"}},
      {{{"/c"}, "/o", false, true}, {"-u", "/p/rebuild.py", "--game", "/c", "--out", "/o", "--force", "--nice", "10"}},
  };
  for (const auto& c : cases) {
    const auto command = prepare::rebuild_command("/py/python3", "/p/rebuild.py", c.request);
    EXPECT_EQ(command.program, "/py/python3");
    EXPECT_EQ(command.args, c.args);
  }
}

// Relative paths reach the script absolute (from the launcher's current
// folder), so that none reads as an option; an empty entry names nothing and stays.
TEST_F(RebuildCommandTest, RelativePathsGoInAbsolute) {
  fs::path here;
  platform::Command command;
  {
    // The working folder changes only inside this block. here is read inside it, so the expected
    // paths use the same base that rebuild_command saw.
    testkit::ScopedCwd cwd(sandbox.root());
    here = fs::current_path();
    // The script "-c", the game "-x" and the out "--force" would otherwise look like options to
    // the script.
    command = prepare::rebuild_command("/py/python3", "-c", {{"-x", " spaced copy ", ""}, "--force", false, false});
  }
  EXPECT_EQ(command.args, (Args{"-u", (here / "-c").string(), "--game", (here / "-x").string(), "--game",
                                (here / " spaced copy ").string(), "--game", "", "--out", (here / "--force").string(),
                                "--nice", "10"}));
}

TEST_F(RebuildCommandTest, PipedInAGroupOfItsOwnWithTheToolPath) {
  // A default request: no games, empty out, neither flag.
  const auto command = prepare::rebuild_command("/py/python3", "/p/rebuild.py", {});
  using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
  // PATH is the only variable set. Output and errors are piped, the child gets its own process
  // group, and no working folder is given.
  EXPECT_EQ(command.env, (Env{{"PATH", tools::tool_path()}}));
  EXPECT_EQ(command.out.kind, platform::Output::Kind::pipe);
  EXPECT_EQ(command.err.kind, platform::Output::Kind::pipe);
  EXPECT_TRUE(command.new_process_group);
  EXPECT_FALSE(command.cwd);
}

// An extra key such as "extra" is ignored.
TEST(RebuildRequest, DecodesFourRequiredKeys) {
  const auto request = prepare::rebuild_request_from_json(
      platform::Json{{"games", {"a", "b"}}, {"out", "o"}, {"dryRun", true}, {"force", false}, {"extra", 1}});
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(*request, (RebuildRequest{{"a", "b"}, "o", true, false}));

  struct Case {
    platform::Json value;
    std::string error;
  };
  // Checks go in field order, games, out, dryRun, force, and the first problem found is the one
  // reported.
  const Case cases[] = {
      {nullptr, "expected an object"},
      {platform::Json::array(), "expected an object"},
      {{{"out", "o"}, {"dryRun", true}, {"force", false}}, "missing field `games`"},
      {{{"games", platform::Json::array()}, {"dryRun", true}, {"force", false}}, "missing field `out`"},
      {{{"games", {1}}, {"out", "o"}, {"dryRun", true}, {"force", false}}, "games: expected a list of strings"},
      {{{"games", platform::Json::array()}, {"out", nullptr}, {"dryRun", true}, {"force", false}},
       "out: expected a string"},
      {{{"games", platform::Json::array()}, {"out", ""}, {"dryRun", "yes"}, {"force", false}},
       "dryRun: expected a boolean"},
      {{{"games", platform::Json::array()}, {"out", ""}, {"dryRun", false}}, "missing field `force`"},
  };
  for (const auto& c : cases) {
    const auto decoded = prepare::rebuild_request_from_json(c.value);
    ASSERT_FALSE(decoded) << c.value.dump();
    EXPECT_EQ(decoded.error(), c.error) << c.value.dump();
  }
}

}  // namespace
