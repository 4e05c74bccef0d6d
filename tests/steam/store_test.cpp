/*
 * Tests for each account's shortcuts.vdf handling: add inserts or updates the launcher's entry and
 * writes its four grid images, remove drops every copy of the entry and its images, and users
 * lists the accounts. The tests show the order of writes: images first, then a backup of the old
 * file, then a temporary file renamed over shortcuts.vdf. Nothing is rewritten when the bytes
 * would not change. A file that is unreadable, too large or not a regular file, or a failure at
 * any step, leaves shortcuts.vdf as it was, and the error names the path involved.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "steam/shortcuts.h"
#include "steam/store.h"
#include "steam_fixture.h"
#include "vdf/vdf.h"

namespace {

namespace fs = std::filesystem;
using namespace steam_test;
using namespace vdf_bytes;
using namespace std::string_literals;

// Four distinct contents in art_names order, so each grid file can be checked against its own
// slot.
const steam::Artwork art = {"portrait png", "landscape png", "hero png", "icon png"};

// st_ino identifies the file itself, so an inode that does not change across an add shows
// shortcuts.vdf was not replaced by a rename. If stat fails, the expectation fails and a zeroed
// inode is returned.
ino_t inode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

class StoreTest : public SteamTest {};

TEST_F(StoreTest, TargetAndAppId) {
  EXPECT_EQ(target.exe, "\"/a/b/play\"");
  EXPECT_EQ(target.start_dir, "\"/a/b\"");
  EXPECT_EQ(steam::app_id(target.exe), vector_id);
  // The names come from the app id in decimal: "p" for portrait, no suffix for landscape, "_hero"
  // and "_icon".
  EXPECT_EQ(steam::art_names(vector_id), (std::array<std::string, 4>{"3791100225p.png", "3791100225.png",
                                                                     "3791100225_hero.png", "3791100225_icon.png"}));
  // A bare name, or a file at the root, gets "/" as its start folder.
  EXPECT_EQ(steam::Target::of("play").start_dir, "\"/\"");
  EXPECT_EQ(steam::Target::of("/play").start_dir, "\"/\"");
  // An invalid UTF-8 byte 0xFF becomes U+FFFD, bytes EF BF BD, in the quoted exe.
  EXPECT_EQ(steam::Target::of("/x/\xff/play").exe, "\"/x/\xef\xbf\xbd/play\"");
}

TEST_F(StoreTest, MissingFileGetsTheNewEntry) {
  const auto account = user("1");
  ASSERT_TRUE(steam::add(account, target, std::nullopt));
  // A missing file is created with only the shortcuts list and entry "0"; there is no backup
  // because nothing existed, no temporary file is left, and no grid folder is made without
  // artwork.
  EXPECT_EQ(testkit::read_text(file(account)), shortcuts_file(launcher_entry("0")));
  EXPECT_FALSE(fs::exists(backup(account)));
  EXPECT_FALSE(fs::exists(temp(account)));
  EXPECT_FALSE(fs::exists(grid(account)));
  EXPECT_TRUE(steam::user_has(account, target));
  // user_has matches this target only, not any play executable.
  EXPECT_FALSE(steam::user_has(account, steam::Target::of("/elsewhere/play")));
}

TEST_F(StoreTest, SecondAddRewritesOnlyTheArtwork) {
  const auto account = user("1");
  const std::string other = list("0", text("AppName", "Other") + text("Exe", "\"/other\""));
  testkit::write_text(file(account), shortcuts_file(other));
  ASSERT_TRUE(steam::add(account, target, art));

  const std::string icon = (grid(account) / "3791100225_icon.png").string();
  const std::string expected = shortcuts_file(other + launcher_entry("1", icon));
  EXPECT_EQ(testkit::read_text(file(account)), expected);
  // The first add keeps a backup of the file as it was before.
  EXPECT_EQ(testkit::read_text(backup(account)), shortcuts_file(other));
  const auto names = steam::art_names(vector_id);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(testkit::read_text(grid(account) / names[i]), art[i]);

  // The backup is removed, one image deleted and another made stale, so the second add can show
  // which parts it rewrites.
  fs::remove(backup(account));
  fs::remove(grid(account) / names[0]);
  testkit::write_text(grid(account) / names[3], "stale");
  const ino_t before = inode(file(account));
  ASSERT_TRUE(steam::add(account, target, art));
  // The entry is already current, so shortcuts.vdf keeps its inode and no backup is made, yet all
  // four images are written again.
  EXPECT_EQ(inode(file(account)), before);
  EXPECT_EQ(testkit::read_text(file(account)), expected);
  EXPECT_FALSE(fs::exists(backup(account)));
  EXPECT_FALSE(fs::exists(temp(account)));
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(testkit::read_text(grid(account) / names[i]), art[i]);
  // Each image's temporary name is gone after the rename.
  for (const auto& name : names) EXPECT_FALSE(fs::exists(grid(account) / (name + ".tmp")));
}

// Links planted at the temporary names, the backup's name and the artwork's
// temporary names are replaced, never written through.
TEST_F(StoreTest, NothingIsWrittenThroughLinksAtItsOwnNames) {
  const auto account = user("1");
  const std::string other = list("0", text("AppName", "Other") + text("Exe", "\"/other\""));
  testkit::write_text(file(account), shortcuts_file(other));
  const fs::path victim = sandbox.root() / "victim";
  testkit::write_text(victim, "precious");
  const auto names = steam::art_names(vector_id);
  std::vector<fs::path> planted{temp(account), backup(account)};
  fs::create_directories(grid(account));
  for (const auto& name : names) planted.push_back(grid(account) / (name + ".tmp"));
  // Each planted name is a symlink to victim; writing through any of them would change victim's
  // contents.
  for (const fs::path& at : planted) fs::create_symlink(victim, at);

  ASSERT_TRUE(steam::add(account, target, art));
  EXPECT_EQ(testkit::read_text(victim), "precious");
  const std::string icon = (grid(account) / names[3]).string();
  EXPECT_EQ(testkit::read_text(file(account)), shortcuts_file(other + launcher_entry("1", icon)));
  // symlink_status does not follow links, so these checks show the final names are plain files and
  // not planted links renamed into place.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file(account))));
  EXPECT_EQ(testkit::read_text(backup(account)), shortcuts_file(other));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(backup(account))));
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(testkit::read_text(grid(account) / names[i]), art[i]);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(grid(account) / names[i]))) << names[i];
  }
}

TEST_F(StoreTest, ExistingEntryKeepsItsSpellingPlaceAndOtherKeys) {
  const auto account = user("1");
  const std::string first = list("0", text("AppName", "Other") + text("Exe", "\"/other\""));
  const std::string tags = list("tags", text("0", "favorite"));
  // The existing entry uses lower-case key spellings and has no appid; it is matched by its exe.
  const std::string old_entry =
      list("1", text("appname", "Old") + text("exe", "\"/a/b/play\"") + text("StartDir", "\"/old\"") +
                    text("icon", "old.png") + text("LaunchOptions", "-windowed") + tags);
  testkit::write_text(file(account), shortcuts_file(first + old_entry));

  ASSERT_TRUE(steam::add(account, target, std::nullopt));
  // Values are rewritten in place under the old spellings, icon is emptied because no artwork is
  // given, LaunchOptions and tags are kept, and the missing appid is appended last.
  const std::string updated =
      list("1", text("appname", "quORVANE 2") + text("exe", "\"/a/b/play\"") + text("StartDir", "\"/a/b\"") +
                    text("icon", "") + text("LaunchOptions", "-windowed") + tags + int32("appid", vector_id));
  EXPECT_EQ(testkit::read_text(file(account)), shortcuts_file(first + updated));
}

TEST_F(StoreTest, AppIdRecognisesAnEntryWithAnotherExe) {
  const auto account = user("1");
  // This entry holds only the launcher's int32 appid and a different Exe.
  testkit::write_text(file(account),
                      shortcuts_file(list("0", int32("appid", vector_id) + text("Exe", "\"/old/play\""))));
  ASSERT_TRUE(steam::add(account, target, std::nullopt));
  // Matched by appid, the entry has its Exe rewritten in place, and the missing AppName, StartDir
  // and icon are appended after it.
  EXPECT_EQ(
      testkit::read_text(file(account)),
      shortcuts_file(list("0", int32("appid", vector_id) + text("Exe", "\"/a/b/play\"") +
                                   text("AppName", "quORVANE 2") + text("StartDir", "\"/a/b\"") + text("icon", ""))));

  // An appid of another kind, or another number, is not the launcher's.
  const auto second = user("2");
  // A text appid with the same digits, and an int32 appid one higher, match neither way.
  const std::string foreign = list("0", text("appid", "3791100225") + text("Exe", "\"/x\"")) +
                              list("1", int32("appid", vector_id + 1) + text("Exe", "\"/y\""));
  testkit::write_text(file(second), shortcuts_file(foreign));
  EXPECT_FALSE(steam::user_has(second, target));
  ASSERT_TRUE(steam::add(second, target, std::nullopt));
  // Neither entry matched, so a new one is appended under key "2".
  EXPECT_EQ(testkit::read_text(file(second)), shortcuts_file(foreign + launcher_entry("2")));
}

TEST_F(StoreTest, LaterCopiesOfTheEntryAreDroppedAndTheRestRenumbered) {
  const auto account = user("1");
  const std::string a = list("0", text("AppName", "A"));
  const std::string b = list("2", text("AppName", "B"));
  // Entries 1, 3 and 4 all match: by Exe, by "AppID" in other capitals, and by "EXE", so key names
  // are compared without regard to case.
  testkit::write_text(file(account),
                      shortcuts_file(a + list("1", text("Exe", "\"/a/b/play\"") + text("LaunchOptions", "-x")) + b +
                                     list("3", int32("AppID", vector_id)) + list("4", text("EXE", "\"/a/b/play\""))));
  ASSERT_TRUE(steam::add(account, target, std::nullopt));
  // Only the first match, key 1, is kept and updated: its own keys come first, then appid,
  // AppName, StartDir and icon appended. Entries 3 and 4 are dropped, and B keeps key 2 because
  // nothing before it moved.
  const std::string kept =
      list("1", text("Exe", "\"/a/b/play\"") + text("LaunchOptions", "-x") + int32("appid", vector_id) +
                    text("AppName", "quORVANE 2") + text("StartDir", "\"/a/b\"") + text("icon", ""));
  EXPECT_EQ(testkit::read_text(file(account)), shortcuts_file(a + kept + b));

  // A copy dropped from the middle: the entries after it move up.
  testkit::write_text(file(account), shortcuts_file(launcher_entry("0") + list("1", text("AppName", "A")) +
                                                    launcher_entry("2") + list("3", text("AppName", "B"))));
  ASSERT_TRUE(steam::add(account, target, std::nullopt));
  EXPECT_EQ(testkit::read_text(file(account)),
            shortcuts_file(launcher_entry("0") + list("1", text("AppName", "A")) + list("2", text("AppName", "B"))));
}

TEST_F(StoreTest, NewKeyFollowsTheLargestNumber) {
  struct Case {
    std::vector<std::string> keys;
    std::string next;
  };
  // The next key is the larger of one past the largest key that reads as a whole number and the
  // entry count. For {"0","word"}: 0+1 is 1 and the count is 2, giving "2". For {"+5"} and
  // {"007","1"}, a plus sign and leading zeros are read, giving 6 and 8. Numbers past 64 bits are
  // increased as decimal text. In the last two cases the count, 5 and 3, decides.
  const Case cases[] = {
      {{}, "0"},
      {{"0", "1", "7"}, "8"},
      {{"0", "word"}, "2"},
      {{"+5"}, "6"},
      {{"007", "1"}, "8"},
      {{"99999999999999999999999"}, "100000000000000000000000"},
      {{"18446744073709551615", "0"}, "18446744073709551616"},
      {{"\xff", "", "-1", "1.5", "+"}, "5"},
      {{"0", "0", "0"}, "3"},
  };
  for (const auto& c : cases) {
    vdf::List shortcuts;
    // Each entry is an empty list, since next_key only looks at keys.
    for (const auto& key : c.keys) shortcuts.entries.push_back(vdf::Entry{key, vdf::List{}});
    EXPECT_EQ(steam::next_key(shortcuts), c.next) << testing::PrintToString(c.keys);
  }

  const auto account = user("1");
  const std::string entries = list("0", "") + list("1", "") + list("7", "");
  testkit::write_text(file(account), shortcuts_file(entries));
  ASSERT_TRUE(steam::add(account, target, std::nullopt));
  // On disk the same rule gives key "8" after keys 0, 1 and 7.
  EXPECT_EQ(testkit::read_text(file(account)), shortcuts_file(entries + launcher_entry("8")));
}

TEST_F(StoreTest, UnreadableShapesChangeNothing) {
  const auto account = user("1");
  // An entry of type 9 stops the parser, so add and remove both fail with the parse error and
  // nothing is written, backed up or created.
  const std::string broken = shortcuts_file(list("0", head(9, "x")));
  testkit::write_text(file(account), broken);
  EXPECT_EQ(steam::add(account, target, art).error().text, "binary VDF: unknown type 0x09 at byte 17");
  EXPECT_EQ(steam::remove(account, target).error().text, "binary VDF: unknown type 0x09 at byte 17");
  EXPECT_FALSE(steam::user_has(account, target));
  EXPECT_EQ(testkit::read_text(file(account)), broken);
  EXPECT_FALSE(fs::exists(backup(account)));
  EXPECT_FALSE(fs::exists(temp(account)));
  EXPECT_FALSE(fs::exists(grid(account)));

  // The top-level key differs only in case and holds text, so add refuses rather than adding a
  // second list.
  const std::string not_a_list = text("Shortcuts", "x") + "\x08";
  testkit::write_text(file(account), not_a_list);
  auto refused = steam::add(account, target, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "shortcuts.vdf: \"shortcuts\" is not a list");
  // The message's four parts come to 14 + 1 + 11 + 14 = 40 characters, so nothing extra trails it.
  EXPECT_EQ(refused.error().text.size(), 40u);
  EXPECT_EQ(testkit::read_text(file(account)), not_a_list);
}

TEST_F(StoreTest, FileWithoutAShortcutsListGetsOne) {
  const auto account = user("1");
  // Another top-level entry and no end byte: the list is added and the file closed.
  testkit::write_text(file(account), list("other", ""));
  ASSERT_TRUE(steam::add(account, target, std::nullopt));
  // The new list and the file's end byte follow the existing entry's bytes.
  EXPECT_EQ(testkit::read_text(file(account)), list("other", "") + shortcuts_file(launcher_entry("0")));
}

TEST_F(StoreTest, HostileShortcutsFilesAreRefusedWithoutHanging) {
  const auto fifo = user("1");
  // Reading a fifo with no writer would block, so it has to be refused before any read.
  ASSERT_EQ(::mkfifo(file(fifo).c_str(), 0600), 0);
  const auto zero = user("2");
  // /dev/zero reached through a link has no end; the type check follows the link and refuses it.
  fs::create_symlink("/dev/zero", file(zero));
  const auto big = user("3");
  testkit::write_text(file(big), "");
  // A file one byte over max_shortcuts_bytes is refused with the "File too large" text.
  fs::resize_file(file(big), steam::max_shortcuts_bytes + 1);
  const auto folder = user("4");
  fs::create_directory(file(folder));

  const std::pair<steam::User, std::string> cases[] = {
      {fifo, ": not a regular file"},
      {zero, ": not a regular file"},
      {big, ": File too large"},
      {folder, ": not a regular file"},
  };
  for (const auto& [account, reason] : cases) {
    // read, add and remove all fail with the file's path and the reason, and user_has answers
    // false.
    EXPECT_EQ(steam::read(account.config).error().text, file(account).string() + reason);
    EXPECT_EQ(steam::add(account, target, std::nullopt).error().text, file(account).string() + reason);
    EXPECT_EQ(steam::remove(account, target).error().text, file(account).string() + reason);
    EXPECT_FALSE(steam::user_has(account, target));
  }
  // The fifo is still a fifo and the large file keeps its size, so refusing changed nothing.
  EXPECT_TRUE(fs::is_fifo(file(fifo)));
  EXPECT_EQ(fs::file_size(file(big)), steam::max_shortcuts_bytes + 1);
}

TEST_F(StoreTest, RemoveWithoutTheEntryOnlyDeletesArtwork) {
  const auto account = user("1");
  const std::string original = shortcuts_file(list("0", text("AppName", "Other")));
  testkit::write_text(file(account), original);
  fs::create_directories(grid(account));
  const auto names = steam::art_names(vector_id);
  testkit::write_text(grid(account) / names[0], "p");
  testkit::write_text(grid(account) / names[3], "i");
  testkit::write_text(grid(account) / "123p.png", "another game's");

  // remove answers false because there is no entry; the file is untouched and not backed up, and
  // only the launcher's images are deleted.
  EXPECT_EQ(steam::remove(account, target), false);
  EXPECT_EQ(testkit::read_text(file(account)), original);
  EXPECT_FALSE(fs::exists(backup(account)));
  EXPECT_FALSE(fs::exists(grid(account) / names[0]));
  EXPECT_FALSE(fs::exists(grid(account) / names[3]));
  EXPECT_TRUE(fs::exists(grid(account) / "123p.png"));

  // No file at all: nothing to lose, and nothing is created.
  const auto empty = user("2");
  // Without a file there is nothing to remove, and no file is created.
  EXPECT_EQ(steam::remove(empty, target), false);
  EXPECT_FALSE(fs::exists(file(empty)));
}

TEST_F(StoreTest, RemoveDropsEveryCopyAndKeepsABackup) {
  const auto account = user("1");
  const std::string other = list("1", text("AppName", "Other"));
  // Two copies: one matched by its exe at key 0 and one by its appid at key 2.
  const std::string before = shortcuts_file(launcher_entry("0") + other + list("2", int32("appid", vector_id)));
  testkit::write_text(file(account), before);
  EXPECT_EQ(steam::remove(account, target), true);
  // Both copies go, and Other moves from key 1 to key 0; the backup holds the file from before.
  EXPECT_EQ(testkit::read_text(file(account)), shortcuts_file(list("0", text("AppName", "Other"))));
  EXPECT_EQ(testkit::read_text(backup(account)), before);
  EXPECT_FALSE(fs::exists(temp(account)));
}

TEST_F(StoreTest, ReplaceAndArtworkFailuresNameTheirPaths) {
  const auto account = user("1");
  const std::string original = shortcuts_file(list("0", text("AppName", "Other")));

  // The backup cannot be written: nothing else happens.
  testkit::write_text(file(account), original);
  // A non-empty folder at the backup's name makes the backup fail first, before anything else is
  // written.
  fs::create_directories(backup(account) / "inside");
  EXPECT_EQ(steam::add(account, target, std::nullopt).error().text, backup(account).string() + ": Is a directory");
  EXPECT_EQ(testkit::read_text(file(account)), original);
  fs::remove_all(backup(account));

  // The temporary file cannot be written.
  fs::create_directories(temp(account) / "inside");
  EXPECT_EQ(steam::add(account, target, std::nullopt).error().text, temp(account).string() + ": Is a directory");
  EXPECT_EQ(testkit::read_text(file(account)), original);
  EXPECT_EQ(testkit::read_text(backup(account)), original);
  fs::remove_all(temp(account));

  // The rename fails: "shortcuts.vdf" is a folder.
  const auto second = user("2");
  fs::create_directories(file(second) / "inside");
  // replace writes the temporary file first, then the rename onto a non-empty folder fails; the
  // error names the destination, and the temporary file is left holding "x".
  EXPECT_EQ(steam::replace(second.config, "x").error().text, file(second).string() + ": Is a directory");
  EXPECT_EQ(testkit::read_text(temp(second)), "x");

  // Artwork: the grid folder is a file, then one image's temporary name is a folder.
  testkit::write_text(grid(account), "");
  // A file at the grid folder's path fails the artwork step while shortcuts.vdf is still the
  // original, so images are written before the shortcuts file.
  EXPECT_EQ(steam::add(account, target, art).error().text, grid(account).string() + ": Not a directory");
  EXPECT_EQ(testkit::read_text(file(account)), original);
  fs::remove(grid(account));
  const auto names = steam::art_names(vector_id);
  fs::create_directories(grid(account) / (names[1] + ".tmp") / "inside");
  // The error names the image's final path, not its .tmp name, and the first image was already in
  // place before the second one failed.
  EXPECT_EQ(steam::add(account, target, art).error().text, (grid(account) / names[1]).string() + ": Is a directory");
  EXPECT_EQ(testkit::read_text(grid(account) / names[0]), art[0]);  // written before the failure
  EXPECT_EQ(testkit::read_text(file(account)), original);
}

TEST_F(StoreTest, UsersAreAccountsWithAConfigFolder) {
  // Six accounts get a config folder, among them a zero, a leading-zero id and non-numeric names.
  for (const char* id : {"999", "1000", "00", "0", "12a", "x"})
    fs::create_directories(steam() / "userdata" / id / "config");
  // An account folder without config, and a plain file under userdata, are not accounts.
  fs::create_directories(steam() / "userdata/55");  // no config folder
  testkit::write_text(steam() / "userdata/77", "");
  fs::create_directories(sandbox.root() / "elsewhere/config");
  // Account 42 is a link to a folder with config, and account 43 has config as a link; config
  // paths stay under userdata and are not resolved.
  fs::create_directory_symlink(sandbox.root() / "elsewhere", steam() / "userdata/42");
  fs::create_directories(steam() / "userdata/43");
  fs::create_directory_symlink(sandbox.root() / "elsewhere/config", steam() / "userdata/43/config");

  std::vector<std::string> ids;
  for (const auto& account : steam::users(steam())) {
    ids.push_back(account.id);
    EXPECT_EQ(account.config, steam() / "userdata" / account.id / "config");
  }
  // Ids come sorted as text, so "1000" comes before "42" and "999"; "0", "12a" and "x" are not
  // listed.
  EXPECT_EQ(ids, (std::vector<std::string>{"00", "1000", "42", "43", "999"}));
  // A Steam folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(steam::users(sandbox.root() / "nowhere").empty());
}

}  // namespace
