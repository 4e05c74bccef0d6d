#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "core/open.h"
#include "core/programs.h"
#include "core/runtime.h"
#include "scoped_cwd.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

class ProgramsTest : public testkit::SandboxTest {};

TEST_F(ProgramsTest, CommandStdoutOnlyForACleanRun) {
  sandbox.add_fake("q2-say", "printf '%s' \"$1\"; echo noise >&2; exit \"${2:-0}\"");
  EXPECT_EQ(core::command_stdout(platform::Command("q2-say", {" out \n"}), 64), " out \n");
  EXPECT_EQ(core::command_stdout(platform::Command("q2-say", {"out", "3"}), 64), std::nullopt);
  EXPECT_EQ(core::command_stdout(platform::Command("q2-say", {"\xFF"}), 64), std::nullopt);
  EXPECT_EQ(core::command_stdout(platform::Command("q2-missing"), 64), std::nullopt);
  sandbox.add_fake("q2-killed", "kill -KILL $$");
  EXPECT_EQ(core::command_stdout(platform::Command("q2-killed"), 64), std::nullopt);
  // Up to the bound the output counts; past it there is none.
  EXPECT_EQ(core::command_stdout(platform::Command("q2-say", {"12345"}), 5), "12345");
  EXPECT_EQ(core::command_stdout(platform::Command("q2-say", {"123456"}), 5), std::nullopt);
}

TEST_F(ProgramsTest, CommandLineTrimsOrGivesEmptyText) {
  sandbox.add_fake("sw_vers", "[ \"$1\" = -productVersion ] && [ $# -eq 1 ] && printf '  14.5\\n\\n'");
  sandbox.add_fake("sysctl", "[ \"$1\" = -n ] && [ \"$2\" = hw.model ] && echo Mac14,2");
  EXPECT_EQ(core::command_line("sw_vers", "-productVersion"), "14.5");
  EXPECT_EQ(core::command_line("sysctl", "-n", "hw.model"), "Mac14,2");
  EXPECT_EQ(core::command_line("sysctl", "-n", "other"), "");
  EXPECT_EQ(core::command_line("q2-missing", "x"), "");
}

TEST_F(ProgramsTest, ProcessRunningAsksPgrepForTheExactName) {
  sandbox.set_env("FAKE_PGREP_RUNNING", "steam_osx Finder");
  EXPECT_TRUE(core::process_running("steam_osx"));
  EXPECT_FALSE(core::process_running("steam"));
  EXPECT_EQ(testkit::read_calls(sandbox.fake_log("pgrep")),
            (std::vector<std::vector<std::string>>{{"-x", "steam_osx"}, {"-x", "steam"}}));
  sandbox.remove_fake("pgrep");
  sandbox.set_env("PATH", sandbox.fakes().string());
  EXPECT_FALSE(core::process_running("steam_osx"));
}

class OpenTest : public testkit::SandboxTest {
 protected:
  core::Runtime runtime;

  // Every `open` reaped before the next test looks for leftover children.
  void TearDown() override { runtime.wait_for_threads(); }

  /// The calls the fake `open` recorded, after waiting for `count` of them.
  std::vector<std::vector<std::string>> opened(std::size_t count) {
    auto log = sandbox.fake_log("open");
    testkit::wait_until([&] { return testkit::read_calls(log).size() >= count; });
    return testkit::read_calls(log);
  }
};

TEST_F(OpenTest, OpensOnlyAllowListedLinks) {
  const std::string allowed[] = {
      "https://rpcs3.net/",
      "https://rpcs3.net/download",
      "https://brew.sh/",
      "https://www.playstation.com/en-us/support/",
      "https://github.com/quorvane2-recomp/quorvane2-recomp",
      "https://github.com/quorvane2-recomp/quorvane2-recomp/releases",
  };
  for (const auto& url : allowed) EXPECT_TRUE(core::open_url(runtime, url).has_value()) << url;

  const std::string refused[] = {
      "https://rpcs3.net/ ",
      "https://rpcs3.net",  // the host without its closing slash
      "https://rpcs3.net.example.com/",
      "http://rpcs3.net/",
      "https://evil.example/https://rpcs3.net/",
      "https://brew.sh/\ttab",
      "https://brew.sh/a\xC2\xA0"
      "b",                              // no-break space
      "https://brew.sh/a\xE3\x80\x80",  // ideographic space
      "https://brew.sh/\"quoted\"",
      std::string("https://brew.sh/\0x", 18),  // the system would see only the part before the NUL
      "https://github.com/quorvane2-recomp/",
      "",
  };
  for (const auto& url : refused) {
    auto result = core::open_url(runtime, url);
    ASSERT_FALSE(result.has_value()) << url;
    EXPECT_EQ(result.error(), url + ": not a link this app opens");
  }

  auto calls = opened(std::size(allowed));
  std::vector<std::vector<std::string>> expected;
  for (const auto& url : allowed) expected.push_back({url});
  std::sort(calls.begin(), calls.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(calls, expected);
}

TEST_F(OpenTest, FailsWithTheSystemTextWhenOpenCannotStart) {
  sandbox.remove_fake("open");
  sandbox.set_env("PATH", sandbox.fakes().string());
  EXPECT_EQ(core::open_url(runtime, "https://brew.sh/").error(), "No such file or directory");
  EXPECT_EQ(core::reveal(runtime, sandbox.home().string()).error(), "No such file or directory");
}

TEST_F(OpenTest, RevealRefusesAPathHoldingANulByte) {
  // The system would see the home folder, or the folder around a missing file.
  for (const std::string& path :
       {sandbox.home().string() + '\0' + "x", (sandbox.home() / "missing").string() + '\0' + "/etc"}) {
    auto result = core::reveal(runtime, path);
    ASSERT_FALSE(result.has_value()) << path;
    EXPECT_EQ(result.error(), path + ": not a path this app opens");
  }
  EXPECT_TRUE(testkit::read_calls(sandbox.fake_log("open")).empty());
}

// `open` gets only absolute paths: a relative one that reads as an option
// ("-a" names an application to launch) is made absolute first.
TEST_F(OpenTest, RevealHandsOpenOnlyAbsolutePaths) {
  const fs::path work = sandbox.root() / "work";
  fs::create_directories(work / "sub");
  testkit::write_text(work / "-aTerminal", "x");
  fs::path here;
  {
    testkit::ScopedCwd cwd(work);
    here = fs::current_path();
    for (const char* path : {"-aTerminal", "-a", "sub"}) ASSERT_TRUE(core::reveal(runtime, path)) << path;
  }
  auto calls = opened(3);
  std::sort(calls.begin(), calls.end());
  // The missing "-a" opens the folder it would be in.
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{
                       {here.string()}, {(here / "-aTerminal").string()}, {(here / "sub").string()}}));
}

// Each `open` is reaped by a thread the run time waits for: none is left a zombie.
TEST_F(OpenTest, EveryOpenIsReaped) {
  sandbox.add_fake("open", "sleep 0.3");
  ASSERT_TRUE(core::open_url(runtime, "https://brew.sh/").has_value());
  ASSERT_TRUE(core::reveal(runtime, sandbox.home().string()).has_value());
  runtime.wait_for_threads();
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(OpenTest, RevealOpensThePathOrItsFolder) {
  fs::path folder = sandbox.root() / "with space";
  fs::create_directory(folder);
  testkit::write_text(folder / "file.txt", "x");
  ASSERT_TRUE(core::reveal(runtime, (folder / "file.txt").string()).has_value());
  ASSERT_TRUE(opened(1).size() == 1);
  ASSERT_TRUE(core::reveal(runtime, (folder / "missing.txt").string()).has_value());
  ASSERT_TRUE(opened(2).size() == 2);
  // A missing folder written with a closing slash still opens the folder around it.
  ASSERT_TRUE(core::reveal(runtime, (folder / "gone").string() + "/").has_value());
  auto calls = opened(3);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], std::vector<std::string>{(folder / "file.txt").string()});
  EXPECT_EQ(calls[1], std::vector<std::string>{folder.string()});
  EXPECT_EQ(calls[2], std::vector<std::string>{folder.string()});
}

}  // namespace
