/*
 * Tests how the tools module finds Homebrew, Python, the command-line tools and the rebuild
 * script, and how it builds the brew install command. ToolsTest moves every fixed folder of the
 * program table under sandbox.root()/sys and sets PATH to the fakes folder alone, so each lookup
 * sees only what its case creates. A fake xcode-select script reports the tools as present or
 * absent. The table-driven tests set up fresh state for each case and print the case with any
 * mismatch. RebuildScriptTest places scripts where a checkout would hold them and sets the
 * build-time path, to check the order in which candidates are taken.
 */
#include "tools/tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/programs.h"
#include "scoped_deadlines.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace {

class ToolsTest : public testkit::SandboxTest {
 protected:
  // The fixed folders moved under the sandbox, so nothing of this machine is found.
  fs::path root() const { return sandbox.root() / "sys"; }

  void use_fake_folders() {
    platform::Programs table;
    // Homebrew's two places are listed in the order the real ones are: /opt/homebrew first, then
    // /usr/local.
    table.brew = {root() / "opt/homebrew/bin/brew", root() / "usr/local/bin/brew"};
    table.brew_bins = {root() / "opt/homebrew/bin", root() / "opt/homebrew/sbin", root() / "usr/local/bin"};
    table.system_bins = {root() / "usr/bin", root() / "bin", root() / "usr/sbin", root() / "sbin"};
    // The stub folder is the fake usr/bin, so a python there can be checked as passed over when
    // the tools are absent.
    table.clt_stub_dir = root() / "usr/bin";
    platform::set_programs(table);
    // PATH holds only the fakes, so nothing on this machine's own PATH can be found.
    sandbox.set_env("PATH", sandbox.fakes().string());
  }

  void set_clt(bool installed) {
    // The folder exists in both cases, so only xcode-select's answer and status decide.
    fs::create_directories(root() / "CommandLineTools");
    if (installed) {
      sandbox.add_fake("xcode-select", "echo '" + (root() / "CommandLineTools").string() + "'");
    } else {
      sandbox.add_fake("xcode-select",
                       "echo 'xcode-select: error: unable to get active developer directory' >&2; exit 2");
    }
  }

  void add_program(const std::string& relative) { testkit::write_executable(root() / relative, "#!/bin/sh\n"); }
};

TEST_F(ToolsTest, ToolPathPutsHomebrewFirstAndDropsRepeats) {
  // The default table keeps the real folder names, which the expected strings below spell out.
  platform::set_programs(platform::Programs{});
  const std::string fixed = "/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin";
  const std::string system = "/usr/bin:/bin:/usr/sbin:/sbin";
  struct Case {
    std::optional<std::string> path;
    std::string expected;
  };
  // The cases expect the fixed folders first, then PATH's entries, then the system folders. A
  // repeat is dropped: "/usr/bin:/opt/homebrew/bin:/usr/bin" adds nothing beyond fixed and system.
  // Empty entries inside PATH are kept. A trailing colon adds no entry. "/usr/bin/" and "/USR/BIN"
  // are not taken as repeats of /usr/bin. An empty PATH leaves one empty entry between the fixed
  // and the system folders.
  const Case cases[] = {
      {std::nullopt, fixed + ":" + system},
      {"/usr/bin:/opt/homebrew/bin:/usr/bin",
       "/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
      {"/a::/b", fixed + ":/a::/b:" + system},
      {"/a::/b:", fixed + ":/a::/b:" + system},
      {"/usr/bin/:/USR/BIN", fixed + ":/usr/bin/:/USR/BIN:" + system},
      {"", fixed + "::" + system},
  };
  for (const auto& c : cases) {
    sandbox.set_env("PATH", c.path);
    EXPECT_EQ(tools::tool_path(), c.expected) << (c.path ? *c.path : "(unset)");
  }
}

TEST_F(ToolsTest, CommandLineToolsNeedAnExistingFolderAndStatusZero) {
  use_fake_folders();
  fs::create_directories(root() / "CLT");
  const std::string folder = (root() / "CLT").string();
  struct Case {
    std::string script;
    bool installed;
  };
  // Surrounding spaces and blank lines are trimmed from the answer; a missing folder, a non-zero
  // status or no output each mean the tools are absent.
  const Case cases[] = {
      {"echo '" + folder + "'", true},
      {"printf '  " + folder + "  \\n\\n'", true},
      {"echo '" + folder + "/missing'", false},
      {"echo '" + folder + "'; exit 1", false},
      {"exit 0", false},
  };
  for (const auto& c : cases) {
    sandbox.add_fake("xcode-select", c.script);
    EXPECT_EQ(tools::clt_installed(), c.installed) << c.script;
  }
  // With no xcode-select on PATH at all, the tools also count as absent.
  sandbox.remove_fake("xcode-select");
  EXPECT_FALSE(tools::clt_installed());
}

TEST_F(ToolsTest, FindPythonFollowsNamesThenFoldersAndPassesOverTheStub) {
  struct Case {
    std::string name;
    std::vector<std::string> files;
    bool clt;
    std::optional<std::string> expected;  // relative to root()
  };
  // Each case gives the files to create and whether the tools are installed. Names are tried in
  // order, and for each name every folder is searched in turn. For example, sbin/python3.13 beats
  // opt/homebrew/bin/python3 because the name python3.13 comes earlier. A name found first in the
  // stub folder while the tools are absent is skipped everywhere, so python3.11 in bin loses to
  // python3.10 in sbin.
  const Case cases[] = {
      {"no python", {}, true, std::nullopt},
      {"stub alone without the tools", {"usr/bin/python3"}, false, std::nullopt},
      {"stub alone with the tools", {"usr/bin/python3"}, true, "usr/bin/python3"},
      {"homebrew beside the stub",
       {"usr/bin/python3", "opt/homebrew/bin/python3.12"},
       false,
       "opt/homebrew/bin/python3.12"},
      {"name order beats folder order", {"opt/homebrew/bin/python3", "sbin/python3.13"}, true, "sbin/python3.13"},
      {"3.12 before 3.13", {"opt/homebrew/bin/python3.13", "sbin/python3.12"}, true, "sbin/python3.12"},
      {"a stubbed name is skipped whole",
       {"usr/bin/python3.11", "bin/python3.11", "sbin/python3.10"},
       false,
       "sbin/python3.10"},
      {"first folder wins within a name", {"usr/local/bin/python3", "bin/python3"}, false, "usr/local/bin/python3"},
  };
  for (const auto& c : cases) {
    // Everything under root() is removed so no file or fake from the previous case remains.
    fs::remove_all(root());
    use_fake_folders();
    set_clt(c.clt);
    for (const auto& file : c.files) add_program(file);
    auto found = tools::find_python();
    if (c.expected) {
      ASSERT_TRUE(found) << c.name;
      EXPECT_EQ(*found, root() / *c.expected) << c.name;
    } else {
      EXPECT_FALSE(found) << c.name << ": " << found.value_or("");
    }
  }
}

TEST_F(ToolsTest, FindPythonTakesFilesAndLinksToFilesOnly) {
  use_fake_folders();
  set_clt(false);
  // A folder with a program's name is not a program, and neither is a link to nothing, so both are
  // passed over.
  fs::create_directories(root() / "opt/homebrew/bin/python3.12");  // a folder, not a program
  fs::create_directories(root() / "usr/local/bin");
  fs::create_symlink(root() / "nowhere", root() / "usr/local/bin/python3.12");
  add_program("real/python");
  fs::create_directories(root() / "bin");
  fs::create_symlink(root() / "real/python", root() / "bin/python3.11");
  // A link to a real file is accepted, and the link's own path is answered, not its target.
  EXPECT_EQ(tools::find_python(), root() / "bin/python3.11");
}

TEST_F(ToolsTest, TheStubRuleComparesWholeFolderNames) {
  use_fake_folders();
  set_clt(false);
  add_program("usr/bin2/python3");
  // usr/bin2 starts with the same text as the stub folder usr/bin but is another folder, so its
  // python3 is taken while the tools are absent.
  sandbox.set_env("PATH", sandbox.fakes().string() + ":" + (root() / "usr/bin2").string());
  EXPECT_EQ(tools::find_python(), root() / "usr/bin2/python3");
}

TEST_F(ToolsTest, FindBrewLooksOnlyAtItsTwoPlaces) {
  use_fake_folders();
  EXPECT_FALSE(tools::find_brew());
  add_program("bin/brew");  // on the tool path, but not one of the two places
  EXPECT_FALSE(tools::find_brew());
  add_program("usr/local/bin/brew");
  EXPECT_EQ(tools::find_brew(), root() / "usr/local/bin/brew");
  // A folder at the first place does not count, so the second place is still answered until a real
  // program replaces it.
  fs::create_directories(root() / "opt/homebrew/bin/brew");
  EXPECT_EQ(tools::find_brew(), root() / "usr/local/bin/brew");
  fs::remove(root() / "opt/homebrew/bin/brew");
  add_program("opt/homebrew/bin/brew");
  EXPECT_EQ(tools::find_brew(), root() / "opt/homebrew/bin/brew");
}

TEST_F(ToolsTest, BrewCommandRunsInstallInItsOwnGroupWithTheToolPath) {
  use_fake_folders();
  // "ninja --force" stays one argument: the package names are passed without word splitting.
  auto command = tools::brew_command("/x/brew", {"cmake", "ninja --force"});
  EXPECT_EQ(command.program, "/x/brew");
  EXPECT_EQ(command.args, (std::vector<std::string>{"install", "cmake", "ninja --force"}));
  using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
  // The environment changes are compared in order: the tool path, then the two Homebrew variables.
  EXPECT_EQ(command.env, (Env{{"PATH", tools::tool_path()}, {"NONINTERACTIVE", "1"}, {"HOMEBREW_NO_ENV_HINTS", "1"}}));
  EXPECT_EQ(command.out.kind, platform::Output::Kind::pipe);
  EXPECT_EQ(command.err.kind, platform::Output::Kind::pipe);
  EXPECT_TRUE(command.new_process_group);
  EXPECT_FALSE(command.cwd);
}

class RebuildScriptTest : public ToolsTest {
 protected:
  fs::path script_in(const fs::path& checkout_parent) {
    // Every candidate is named <parent>/quorvane2-lle/tools/rebuild.py, so only the parent folder
    // differs between candidates.
    fs::path script = checkout_parent / "quorvane2-lle/tools/rebuild.py";
    fs::create_directories(script.parent_path());
    testkit::write_text(script, "print('rebuild')\n");
    return script;
  }
  void set_build_time(const fs::path& script) {
    auto table = platform::programs();
    table.build_time_script = script;
    platform::set_programs(table);
  }
};

TEST_F(RebuildScriptTest, CandidatesComeInOrder) {
  const fs::path repo = sandbox.root() / "repo";
  const fs::path build = sandbox.root() / "build-checkout";
  const fs::path resources = sandbox.root() / "Resources";
  // With the repo variable unset and no build-time script, only the resources folder is left to
  // search.
  sandbox.set_env("QUORVANE2_REPO", std::nullopt);
  set_build_time({});
  EXPECT_FALSE(tools::rebuild_script_in(resources));

  const fs::path in_resources = script_in(resources / "port");
  // The resources candidate sits under resources/port; without a resources folder (nullopt) there
  // is none.
  EXPECT_EQ(tools::rebuild_script_in(resources), in_resources);
  EXPECT_FALSE(tools::rebuild_script_in(std::nullopt));

  const fs::path at_build = script_in(build);
  set_build_time(at_build);
  // The build-time script is preferred to the one in resources.
  EXPECT_EQ(tools::rebuild_script_in(resources), at_build);

  sandbox.set_env("QUORVANE2_REPO", repo.string());  // no script there yet: falls through
  EXPECT_EQ(tools::rebuild_script_in(resources), at_build);
  const fs::path in_repo = script_in(repo);
  // The repo is preferred to both, but only once a script exists there.
  EXPECT_EQ(tools::rebuild_script_in(resources), in_repo);
}

TEST_F(RebuildScriptTest, AnswersTheResolvedPath) {
  set_build_time({});
  // "linked/./sub/.." names the linked folder; the script there is a link, and the answer is its
  // canonical target.
  sandbox.set_env("QUORVANE2_REPO", (sandbox.root() / "linked/./sub/..").string());
  const fs::path real = script_in(sandbox.root() / "real");
  fs::create_directories(sandbox.root() / "linked/sub");
  fs::create_directories(sandbox.root() / "linked/quorvane2-lle/tools");
  fs::create_symlink(real, sandbox.root() / "linked/quorvane2-lle/tools/rebuild.py");
  EXPECT_EQ(tools::rebuild_script_in(std::nullopt), fs::canonical(real));
}

TEST_F(RebuildScriptTest, EmptyRepoMeansTheWorkingFolder) {
  set_build_time({});
  sandbox.set_env("QUORVANE2_REPO", "");
  const fs::path work = sandbox.root() / "work";
  script_in(work);
  const fs::path before = fs::current_path();
  // From the test's own working folder no script is found.
  EXPECT_FALSE(tools::rebuild_script_in(std::nullopt));
  fs::current_path(work);
  auto found = tools::rebuild_script_in(std::nullopt);
  // The working folder is restored before the check, so it is no longer the sandbox's work folder
  // when the sandbox removes it.
  fs::current_path(before);
  EXPECT_EQ(found, fs::canonical(work / "quorvane2-lle/tools/rebuild.py"));
}

// Far beyond a real run: a check takes seconds, a triage reads a whole
// session's log. Tests that shorten them get these back.
TEST(ScriptDeadlines, AreGenerousForARealRun) {
  {
    testkit::ScopedDeadlines shortened({.check = std::chrono::seconds(1), .triage = std::chrono::seconds(1)});
    EXPECT_EQ(tools::script_deadlines().check, std::chrono::seconds(1));
  }
  // Once the scoped deadlines end, the defaults return: two minutes for a check and ten for a
  // triage.
  EXPECT_EQ(tools::script_deadlines().check, std::chrono::minutes(2));
  EXPECT_EQ(tools::script_deadlines().triage, std::chrono::minutes(10));
}

}  // namespace
