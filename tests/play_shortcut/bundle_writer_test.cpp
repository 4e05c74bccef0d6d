/*
 * Exercises play_shortcut::write_kind, which builds a small macOS app bundle in a destination
 * folder: an Info.plist, a shell script named play that reopens the launcher by its identifier,
 * and an optional icon. It also exercises is_ours, which tells whether a bundle at that name was
 * written for a given identifier and Kind. WriterTest gives each test a temporary folder holding
 * Desktop and an icon file outside it. names() lists Desktop so the tests can prove that no hidden
 * build folder is left over. The cases cover exact output, replacing its own bundle, refusing
 * anything else at that name, failing part way, stale build folders, links at hidden names and
 * concurrent writers, with bundle_icns checked last.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "play_shortcut/bundle_writer.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using play_shortcut::is_ours;
using play_shortcut::Kind;
using play_shortcut::write_kind;

// Launcher identifier: the plist gets it with .play or .steam appended, and the script opens the
// launcher by it.
constexpr std::string_view id = "org.example.launcher";

// Compared byte for byte against the written Info.plist, so any change to the writer's output
// format must be made here too; without an icon the CFBundleIconFile entry is left out.
const char* const play_plist_with_icon = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleExecutable</key>
  <string>play</string>
  <key>CFBundleIdentifier</key>
  <string>org.example.launcher.play</string>
  <key>CFBundleName</key>
  <string>Play quORVANE 2</string>
  <key>CFBundlePackageType</key>
  <string>APPL</string>
  <key>CFBundleInfoDictionaryVersion</key>
  <string>6.0</string>
  <key>CFBundleShortVersionString</key>
  <string>1.0</string>
  <key>CFBundleIconFile</key>
  <string>AppIcon</string>
  <key>LSUIElement</key>
  <true/>
</dict>
</plist>
)";

// Without -W, open returns at once, so the script ends as soon as the launcher is asked to play.
const char* const play_script = R"(#!/bin/sh
# Made by the quORVANE 2 recomp launcher (Home > Status > Play shortcut).
# Opens the launcher, which starts the game with your saved settings.
# If the launcher is already open it only comes to the front.
exec /usr/bin/open -b 'org.example.launcher' --args --play
)";

// Differs from the play script by -W, which makes open wait for the app to quit, and by the
// --exit-with-game argument.
const char* const steam_script = R"(#!/bin/sh
# Made by the quORVANE 2 recomp launcher (Home > Status > Add to Steam).
# Steam runs this: it opens the launcher, which starts the game with your
# saved settings and closes when the game ends; this waits for that, so
# Steam sees the game running as long as it is.
exec /usr/bin/open -W -b 'org.example.launcher' --args --play --exit-with-game
)";

class WriterTest : public ::testing::Test {
 protected:
  fs::path dest() const { return m_dir.path() / "Desktop"; }
  fs::path bundle() const { return dest() / "Play quORVANE 2.app"; }
  /// The hidden name a writer in process `pid` builds under.
  fs::path partial(pid_t pid, int call) const {
    // For example, pid 4242 and call 3 give the bundle name with a leading dot and the ending
    // .4242-3.partial, so each call in each process has its own build folder.
    return dest() / (".Play quORVANE 2.app." + std::to_string(pid) + "-" + std::to_string(call) + ".partial");
  }
  fs::path icon() const { return m_dir.path() / "launcher.icns"; }
  void SetUp() override {
    fs::create_directories(dest());
    // The icon lives outside Desktop so it never shows up in names().
    testkit::write_text(icon(), "icns bytes");
  }
  /// Every name in the destination folder, hidden ones included.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // directory_iterator gives no fixed order, so the names are sorted to compare them as whole
    // vectors.
    for (const auto& entry : fs::directory_iterator(dest())) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  testkit::TempDir m_dir;
};

TEST_F(WriterTest, WritesPropertyListScriptAndIcon) {
  auto written = write_kind(dest(), id, icon(), Kind::play);
  ASSERT_TRUE(written) << written.error().text;
  EXPECT_EQ(*written, bundle());
  EXPECT_EQ(testkit::read_text(bundle() / "Contents/Info.plist"), play_plist_with_icon);
  EXPECT_EQ(testkit::read_text(bundle() / "Contents/MacOS/play"), play_script);
  // Only permission bits are compared: the script must be 0755 so that it can run as the bundle's
  // executable.
  EXPECT_EQ(fs::status(bundle() / "Contents/MacOS/play").permissions() & fs::perms::mask, fs::perms(0755));
  EXPECT_EQ(testkit::read_text(bundle() / "Contents/Resources/AppIcon.icns"), "icns bytes");
  // sh -n parses the script without running it, which catches quoting errors.
  EXPECT_EQ(testkit::run({"sh", "-n", (bundle() / "Contents/MacOS/play").string()}).code, 0);
  // The only name left is the bundle: the hidden build folder does not remain.
  EXPECT_EQ(names(), std::vector<std::string>{"Play quORVANE 2.app"});
  EXPECT_TRUE(is_ours(bundle(), id, Kind::play));
  // is_ours depends on the kind: the same bundle is not the steam kind's.
  EXPECT_FALSE(is_ours(bundle(), id, Kind::steam));
}

TEST_F(WriterTest, SteamKindWaitsAndHasNoIconWithoutOne) {
  // With no icon there is neither an icon key nor a Resources folder.
  ASSERT_TRUE(write_kind(dest(), id, std::nullopt, Kind::steam));
  const std::string plist = testkit::read_text(bundle() / "Contents/Info.plist");
  EXPECT_NE(plist.find("<string>org.example.launcher.steam</string>"), std::string::npos);
  EXPECT_EQ(plist.find("CFBundleIconFile"), std::string::npos);
  EXPECT_FALSE(fs::exists(bundle() / "Contents/Resources"));
  EXPECT_EQ(testkit::read_text(bundle() / "Contents/MacOS/play"), steam_script);
  EXPECT_TRUE(is_ours(bundle(), id, Kind::steam));
}

TEST_F(WriterTest, SecondWriteReplacesItsOwnBundle) {
  ASSERT_TRUE(write_kind(dest(), id, icon(), Kind::play));
  // Files added inside the old bundle, such as a custom folder icon at Icon\r, must not survive:
  // the second write replaces the bundle as a whole instead of writing into it.
  testkit::write_text(bundle() / "Contents/leftover", "");
  testkit::write_text(bundle() / "Icon\r", "old finder icon");
  auto again = write_kind(dest(), id, std::nullopt, Kind::play);
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_FALSE(fs::exists(bundle() / "Contents/leftover"));
  EXPECT_FALSE(fs::exists(bundle() / "Icon\r"));
  EXPECT_FALSE(fs::exists(bundle() / "Contents/Resources"));
  EXPECT_EQ(names(), std::vector<std::string>{"Play quORVANE 2.app"});
}

TEST_F(WriterTest, RefusesWhatIsNotItsOwnOfThisKind) {
  const std::string refused = bundle().string() + ": something else already has that name";
  const std::vector<std::pair<const char*, std::function<void()>>> foreign = {
      {"folder without a property list", [&] { fs::create_directories(bundle() / "Contents"); }},
      {"plain file", [&] { testkit::write_text(bundle(), "mine"); }},
      {"dangling link", [&] { fs::create_symlink(dest() / "nowhere", bundle()); }},
      {"bundle of the other kind", [&] { ASSERT_TRUE(write_kind(dest(), id, std::nullopt, Kind::steam)); }},
      {"another launcher's bundle", [&] { ASSERT_TRUE(write_kind(dest(), "org.other", std::nullopt, Kind::play)); }},
  };
  // Each foreign thing is made, then a write must fail with the fixed message and leave it as it
  // was.
  for (const auto& [name, make] : foreign) {
    SCOPED_TRACE(name);
    make();
    struct stat before {};
    // lstat does not follow links, so the dangling link's own inode is taken; an equal inode
    // afterwards shows that nothing was replaced at that name.
    ASSERT_EQ(::lstat(bundle().c_str(), &before), 0);
    auto written = write_kind(dest(), id, icon(), Kind::play);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, refused);
    struct stat after {};
    ASSERT_EQ(::lstat(bundle().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(names(), std::vector<std::string>{"Play quORVANE 2.app"});
    // Cleared so the next case starts with an empty Desktop; remove_all on a link removes only the
    // link.
    fs::remove_all(bundle());
  }
}

TEST_F(WriterTest, EscapesTheIdentifierAndStillKnowsItsBundle) {
  // Characters that are special in XML and in single-quoted shell text.
  const std::string odd = "a&b<c>'d";
  ASSERT_TRUE(write_kind(dest(), odd, std::nullopt, Kind::play));
  // In the plist &, < and > become entities while ' stays as it is.
  EXPECT_NE(testkit::read_text(bundle() / "Contents/Info.plist").find("<string>a&amp;b&lt;c&gt;'d.play</string>"),
            std::string::npos);
  // In the script each ' becomes '\'' so that the single-quoted word stays whole.
  EXPECT_NE(testkit::read_text(bundle() / "Contents/MacOS/play").find("exec /usr/bin/open -b 'a&b<c>'\\''d' --args"),
            std::string::npos);
  EXPECT_TRUE(is_ours(bundle(), odd, Kind::play));
  // The rewrite is allowed only if the bundle is seen as its own, so the check matches the escaped
  // plist with the raw identifier.
  EXPECT_TRUE(write_kind(dest(), odd, std::nullopt, Kind::play));
}

TEST_F(WriterTest, FailurePartWayLeavesNoHalfWrittenBundle) {
  // Passed as write_kind's last argument: the script file fails with ENOSPC and every other file
  // goes to the real write_text_file.
  auto fail_script = [](const fs::path& path, std::string_view text) -> std::expected<void, platform::Error> {
    if (path.filename() == "play") return std::unexpected(platform::Error::system(ENOSPC));
    return play_shortcut::write_text_file(path, text);
  };

  auto failed = write_kind(dest(), id, icon(), Kind::play, fail_script);
  ASSERT_FALSE(failed);
  // The message is the system text for ENOSPC, with no path in front.
  EXPECT_EQ(failed.error().text, "No space left on device");
  // The hidden build folder is removed after the failure.
  EXPECT_TRUE(names().empty());

  const fs::path missing_icon = dest() / "gone.icns";
  // An icon that cannot be read also fails cleanly, and this error carries the icon's path.
  failed = write_kind(dest(), id, missing_icon, Kind::play);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, missing_icon.string() + ": No such file or directory");
  EXPECT_TRUE(names().empty());

  // The launcher's earlier bundle survives a failed rewrite, and the next write works.
  ASSERT_TRUE(write_kind(dest(), id, icon(), Kind::play));
  // The failed rewrite leaves the old bundle and its icon in place.
  EXPECT_FALSE(write_kind(dest(), id, std::nullopt, Kind::play, fail_script));
  EXPECT_EQ(testkit::read_text(bundle() / "Contents/MacOS/play"), play_script);
  EXPECT_TRUE(fs::exists(bundle() / "Contents/Resources/AppIcon.icns"));
  EXPECT_EQ(names(), std::vector<std::string>{"Play quORVANE 2.app"});
  EXPECT_TRUE(write_kind(dest(), id, std::nullopt, Kind::play));
}

TEST_F(WriterTest, LeftoversOfWritersThatEndedAreRemoved) {
  // A child that exits at once and is reaped gives the id of a process that has ended.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  // Leftover of that ended writer, which the next write must remove.
  fs::create_directories(partial(ended, 1) / "Contents/junk");
  fs::create_directories(dest() / ".Play quORVANE 2.app.partial/Contents");  // as earlier versions named it
  // Another writer still at work, and names that are not a writer's, stay.
  fs::create_directories(partial(::getpid(), 999999) / "Contents");
  // The part between name and .partial is not a pid and call number, so this name is not a
  // writer's.
  fs::create_directories(dest() / ".Play quORVANE 2.app.x-1.partial");
  testkit::write_text(dest() / ".Play quORVANE 2.app.notes", "");

  ASSERT_TRUE(write_kind(dest(), id, std::nullopt, Kind::play));
  // The stale folder's junk is not carried into the new bundle.
  EXPECT_FALSE(fs::exists(bundle() / "Contents/junk"));
  EXPECT_EQ(names(), (std::vector<std::string>{".Play quORVANE 2.app." + std::to_string(::getpid()) + "-999999.partial",
                                               ".Play quORVANE 2.app.notes", ".Play quORVANE 2.app.x-1.partial",
                                               "Play quORVANE 2.app"}));
}

// Links planted at the hidden names a writer builds under (in a folder other
// accounts can write) are passed over: nothing is built through them.
TEST_F(WriterTest, NothingIsBuiltThroughLinksAtItsHiddenNames) {
  // A write that stops at its first file tells the number of the next call.
  int next = 0;
  // Two parent steps from the first file written reach the hidden build folder; the digits after
  // its last '-' are this call's number, and the next call uses one more.
  auto note_call = [&](const fs::path& path, std::string_view) -> std::expected<void, platform::Error> {
    const std::string partial_name = path.parent_path().parent_path().filename().string();
    next = std::stoi(partial_name.substr(partial_name.rfind('-') + 1)) + 1;
    // Failing at once stops the write at its first file.
    return std::unexpected(platform::Error::system(EIO));
  };
  ASSERT_FALSE(write_kind(dest(), id, std::nullopt, Kind::play, note_call));
  ASSERT_GT(next, 0);

  const fs::path victim = dest().parent_path() / "victim";
  fs::create_directories(victim);
  // Links to victim sit at the next ten hidden names this process would build under.
  for (int call = next; call < next + 10; ++call) fs::create_directory_symlink(victim, partial(::getpid(), call));

  auto written = write_kind(dest(), id, icon(), Kind::play);
  ASSERT_TRUE(written) << written.error().text;
  // victim stays empty, so no file went through the links.
  EXPECT_TRUE(fs::is_empty(victim));
  // symlink_status does not follow links: the bundle is a real folder, not a link moved into
  // place.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(bundle())));
  EXPECT_EQ(testkit::read_text(bundle() / "Contents/MacOS/play"), play_script);
  EXPECT_TRUE(is_ours(bundle(), id, Kind::play));
}

// A double click, or the Steam entry beside the Desktop shortcut: calls at once
// each build in a folder of their own and replace each other in turn.
TEST_F(WriterTest, CallsAtOnceEachLeaveAWholeBundle) {
  // Twelve writers per round, half with an icon; five rounds give more chances for the calls to
  // overlap.
  constexpr int calls = 12;
  for (int round = 0; round < 5; ++round) {
    std::latch start(calls);
    std::vector<std::expected<fs::path, platform::Error>> results(calls);
    std::vector<std::thread> threads;
    for (int i = 0; i < calls; ++i) {
      threads.emplace_back([&, i] {
        // Blocks until all twelve threads arrive, so the writes start together.
        start.arrive_and_wait();
        results[i] = write_kind(dest(), id, i % 2 ? std::optional(icon()) : std::nullopt, Kind::play);
      });
    }
    for (auto& thread : threads) thread.join();
    // Every call succeeds and reports the same path: none takes another's half-built or finished
    // bundle for a foreign one.
    for (const auto& result : results) {
      ASSERT_TRUE(result) << result.error().text;
      EXPECT_EQ(*result, bundle());
    }
    EXPECT_EQ(names(), std::vector<std::string>{"Play quORVANE 2.app"});
    EXPECT_TRUE(is_ours(bundle(), id, Kind::play));
    // Only one whole bundle remains, with a complete, executable script.
    EXPECT_EQ(testkit::read_text(bundle() / "Contents/MacOS/play"), play_script);
    EXPECT_EQ(fs::status(bundle() / "Contents/MacOS/play").permissions() & fs::perms::mask, fs::perms(0755));
  }
}

// bundle_icns looks in Contents/Resources and picks icon.icns first, else the earliest name ending
// in lower-case .icns; folders do not count, and a missing or empty Resources gives nullopt.
TEST(BundleIcns, PrefersIconIcnsThenTheFirstIcnsFile) {
  testkit::TempDir dir;
  const fs::path app = dir.path() / "L.app";
  const fs::path res = app / "Contents/Resources";
  EXPECT_EQ(play_shortcut::bundle_icns(app), std::nullopt);
  fs::create_directories(res / "0.icns");  // a folder, not a file
  testkit::write_text(res / "b.icns", "");
  // The upper-case extension does not count, so b.icns is picked at first.
  testkit::write_text(res / "a.ICNS", "");
  testkit::write_text(res / "readme.txt", "");
  EXPECT_EQ(play_shortcut::bundle_icns(app), res / "b.icns");
  testkit::write_text(res / "a.icns", "");
  // a.icns comes before b.icns.
  EXPECT_EQ(play_shortcut::bundle_icns(app), res / "a.icns");
  testkit::write_text(res / "icon.icns", "");
  // icon.icns wins even over names that come before it.
  EXPECT_EQ(play_shortcut::bundle_icns(app), res / "icon.icns");
  fs::remove_all(res);
  fs::create_directories(res);
  EXPECT_EQ(play_shortcut::bundle_icns(app), std::nullopt);
}

}  // namespace
