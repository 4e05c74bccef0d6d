/*
 * Tests for the update check. local_info compares the sources commit with the installed commit to
 * decide whether to suggest a rebuild. check_updates combines those local facts with the result of
 * a fetch function passed in by the caller: a manifest, nothing, an error, or an exception. Each
 * test supplies the fetch as a lambda so it can count calls or fail without a network.
 * updates_disabled reads QUORVANE2_NO_UPDATE_CHECK, and blocker_for names why a bundle at a given
 * path cannot be updated in place.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "running_app.h"
#include "update/check.h"

namespace {

namespace fs = std::filesystem;

// nullopt stands for an unknown commit; rebuild is the rebuild_suggested value the case expects.
struct CommitCase {
  std::optional<std::string> sources;
  std::optional<std::string> installed;
  bool rebuild;
};

TEST(LocalInfo, SuggestsARebuildWhenTheCommitsDiffer) {
  // No rebuild: matches that ignore letter case and a "-dirty" suffix, and, as "ABC1234DEF" shows,
  // accept one commit as a prefix of the other. No rebuild either when either commit is unknown or
  // blank. An empty sources commit, or an installed commit that is only "-dirty", does suggest
  // one.
  const CommitCase cases[] = {
      {"abc1234", "ABC1234DEF-dirty", false},
      {"abc1234", "abd1234", true},
      {"abc1234", "-dirty", true},
      {std::nullopt, "abc1234", false},
      {"abc1234", std::nullopt, false},
      {"abc1234", "  ", false},
      {"abc1234-dirty-dirty", "abc1234", false},
      {"", "abc1234", true},
  };
  for (const auto& c : cases) {
    auto info = update::local_info("0.2.23", c.sources, c.installed);
    EXPECT_EQ(info.rebuild_suggested, c.rebuild)
        << c.sources.value_or("(none)") << " / " << c.installed.value_or("(none)");
  }
  // A blank installed commit is reported as absent, not as two spaces.
  auto blank = update::local_info("0.2.23", "abc", "  ");
  EXPECT_FALSE(blank.installed_commit);
  auto dirty = update::local_info("0.2.23", "ABC1234-dirty", "abc1234");
  EXPECT_EQ(dirty.sources_commit, "ABC1234-dirty");  // reported as given
}

TEST(LocalInfo, AnswersEveryKeyInOrder) {
  auto json = update::to_json(update::local_info("0.2.23", "abc", "abd"));
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  // The JSON keys keep this fixed order and there are exactly fourteen of them.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"appVersion", "sourcesCommit", "installedCommit", "rebuildSuggested", "disabled",
                                      "checkedOnline", "latestVersion", "latestUrl", "latestNotes", "latestDate",
                                      "newerRelease", "checkError", "installBlocker", "installedPending"}));
}

class UpdateCheckTest : public testkit::RunningAppTest {};

TEST_F(UpdateCheckTest, NoUpdateCheckVariable) {
  // Only unset, "" or "0" leave checks on. Any other value disables them, including "no", "false"
  // and " 0".
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false}, {"", false}, {"0", false}, {"1", true}, {"no", true}, {"false", true}, {" 0", true},
  };
  for (const auto& [value, disabled] : cases) {
    sandbox.set_env("QUORVANE2_NO_UPDATE_CHECK", value);
    EXPECT_EQ(update::updates_disabled(), disabled) << value.value_or("(unset)");
    int fetched = 0;
    auto info = update::check_updates(app, true, [&]() -> std::expected<std::optional<update::Manifest>, std::string> {
      ++fetched;
      return std::nullopt;
    });
    EXPECT_EQ(info.disabled, disabled);
    // When disabled, the fetch is never called and checked_online stays false.
    EXPECT_EQ(fetched, disabled ? 0 : 1);
    EXPECT_EQ(info.checked_online, !disabled);
  }
}

TEST_F(UpdateCheckTest, OfflineKeepsLocalFactsOnly) {
  state.installed_update.set("9.9.9");
  int fetched = 0;
  // With online set to false the fetch is skipped, and every release key stays empty. The local
  // facts are still filled: the blocker, the pending install from state, and the app version.
  auto info = update::check_updates(app, false, [&]() -> std::expected<std::optional<update::Manifest>, std::string> {
    ++fetched;
    return std::nullopt;
  });
  EXPECT_EQ(fetched, 0);
  EXPECT_FALSE(info.checked_online);
  EXPECT_FALSE(info.latest_version || info.latest_url || info.latest_notes || info.latest_date || info.check_error);
  EXPECT_FALSE(info.newer_release);
  EXPECT_EQ(info.install_blocker, "dev");  // the test program lies in no bundle
  EXPECT_EQ(info.installed_pending, "9.9.9");
  EXPECT_EQ(info.app_version, shell.version());
}

TEST_F(UpdateCheckTest, OnlineAnswerFillsTheReleaseKeys) {
  update::Manifest manifest{"1.0.0", "notes", "2026-01-02", false, "http://x", "sig"};
  auto info = update::check_updates(
      app, true, [&]() -> std::expected<std::optional<update::Manifest>, std::string> { return manifest; });
  EXPECT_TRUE(info.checked_online);
  EXPECT_EQ(info.latest_version, "1.0.0");
  // The release URL is built as releases_page() + "/tag/v" + version. The manifest's own URL field
  // is not used for it.
  EXPECT_EQ(info.latest_url, std::string(update::releases_page()) + "/tag/v1.0.0");
  EXPECT_EQ(info.latest_notes, "notes");
  EXPECT_EQ(info.latest_date, "2026-01-02");
  EXPECT_TRUE(info.newer_release);
  EXPECT_EQ(info.install_blocker, "dev");  // a local blocker comes before "platform"

  auto failed = update::check_updates(app, true, [&]() -> std::expected<std::optional<update::Manifest>, std::string> {
    return std::unexpected(std::string("boom"));
  });
  // A fetch error is copied unchanged into check_error, and the check still counts as having gone
  // online.
  EXPECT_EQ(failed.check_error, "boom");
  EXPECT_TRUE(failed.checked_online);

  // Fetching work that throws is an error of the check, worded as the router words a command that throws.
  auto thrown = update::check_updates(app, true, []() -> std::expected<std::optional<update::Manifest>, std::string> {
    throw std::runtime_error("no thread left");
  });
  EXPECT_EQ(thrown.check_error, "command `check_updates` failed unexpectedly: no thread left");
  EXPECT_TRUE(thrown.checked_online);
}

TEST(Blocker, ReasonsInOrder) {
  testkit::TempDir dir;
  const fs::path volumes = dir.path() / "Volumes";
  fs::create_directories(volumes / "Disk" / "Q.app" / "Contents");
  // No bundle path gives "dev", and a path containing AppTranslocation gives "translocated". Other
  // paths are then judged by whether they lie under the volumes folder.
  EXPECT_EQ(update::blocker_for(std::nullopt, volumes), "dev");
  EXPECT_EQ(update::blocker_for(fs::path("/private/var/folders/x/AppTranslocation/ABC/d/Q.app"), volumes),
            "translocated");
  EXPECT_EQ(update::blocker_for(fs::path("/Applications/Q.app"), volumes), std::nullopt);
  // Writable volume: no blocker and no probe left behind.
  EXPECT_EQ(update::blocker_for(volumes / "Disk" / "Q.app", volumes), std::nullopt);
  // For a writable volume, the probe left nothing in Contents, and Disk still holds only Q.app.
  EXPECT_TRUE(fs::is_empty(volumes / "Disk" / "Q.app" / "Contents"));
  EXPECT_EQ(std::distance(fs::directory_iterator(volumes / "Disk"), fs::directory_iterator()), 1);
  // A name that only starts like the volumes folder is not under it.
  EXPECT_EQ(update::blocker_for(fs::path(volumes.string() + "X/Disk/Q.app"), volumes), std::nullopt);
  // Read-only volume: "dmg".
  EXPECT_EQ(update::blocker_for(volumes / "Gone" / "Q.app", volumes), "dmg");
}

}  // namespace
