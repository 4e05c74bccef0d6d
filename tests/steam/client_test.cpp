/*
 * Tests for the Steam client helpers, run against sandboxed fake programs. running() is judged
 * from a pgrep call for one exact process name. quit() is judged from an osascript call whose exit
 * status must be zero, and its error text tells a refusal apart from a missing program.
 */
#include <gtest/gtest.h>

#include "steam/client.h"
#include "testkit.h"

namespace {

class ClientTest : public testkit::SandboxTest {
 protected:
  void SetUp() override { platform::set_programs(sandbox.fake_programs()); }
};

TEST_F(ClientTest, RunningAsksPgrepForSteamOsx) {
  EXPECT_FALSE(steam::running());
  sandbox.set_env("FAKE_PGREP_RUNNING", "steam rpcs3");
  EXPECT_FALSE(steam::running());
  sandbox.set_env("FAKE_PGREP_RUNNING", "steam_osx");
  EXPECT_TRUE(steam::running());
  // All three checks ran pgrep with the same arguments; "steam rpcs3" does not list steam_osx, so
  // only the last check succeeds.
  const std::vector<std::string> call{"-x", "steam_osx"};
  EXPECT_EQ(testkit::read_calls(sandbox.fake_log("pgrep")), (std::vector<std::vector<std::string>>(3, call)));

  // A pgrep killed by a signal, or one that PATH no longer finds, still counts as Steam not
  // running.
  sandbox.add_fake("pgrep", "kill -9 $$");
  EXPECT_FALSE(steam::running());
  sandbox.remove_fake("pgrep");
  sandbox.set_env("PATH", sandbox.fakes().string());
  EXPECT_FALSE(steam::running());
}

TEST_F(ClientTest, QuitAsksOsascriptAndNeedsStatusZero) {
  const auto log = sandbox.root() / "osascript.log";
  sandbox.add_fake("osascript", "printf '%s\\n' \"$@\" > '" + log.string() + "'; exit 0");
  EXPECT_TRUE(steam::quit());
  EXPECT_EQ(testkit::read_text(log), "-e\ntell application \"Steam\" to quit\n");

  sandbox.add_fake("osascript", "exit 1");
  EXPECT_EQ(steam::quit().error(), "Steam did not answer");
  sandbox.add_fake("osascript", "kill -9 $$");
  EXPECT_EQ(steam::quit().error(), "Steam did not answer");
  sandbox.remove_fake("osascript");
  EXPECT_EQ(steam::quit().error(), "No such file or directory");
}

}  // namespace
