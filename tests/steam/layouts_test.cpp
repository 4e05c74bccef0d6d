// Files in the layouts Steam and other tools write: every other entry's bytes
// survive an add, a remove after the add gives the file back, and python3-vdf
// reads what the launcher writes.

#include <gtest/gtest.h>

#include <optional>

#include "platform/json.h"
#include "steam/store.h"
#include "steam_fixture.h"
#include "vdf/vdf.h"

namespace {

namespace fs = std::filesystem;
using namespace steam_test;
using namespace vdf_bytes;
using namespace std::string_literals;
using platform::Json;

/// A "shortcuts.vdf": top-level entries around the shortcuts list, each list's end byte.
struct Layout {
  // Label shown by SCOPED_TRACE when a layout fails.
  const char* name;
  std::string shortcuts;  // the entries, keyed 0 to n-1
  // Number of entries in the shortcuts list, which is also the key the launcher's appended entry
  // gets.
  std::size_t count;
  // Byte that closes the shortcuts list; the "0B ends" layout uses 0x0B here.
  char shortcuts_end = '\x08';
  std::string before;  // top-level entries before and after the list
  std::string after;
  // Byte that closes the whole file; nullopt makes a file with no top-level end byte.
  std::optional<char> top_end = '\x08';

  // `added` goes inside the shortcuts list just before its end byte, so file(launcher_entry(n)) is
  // the expected result of an add that appends entry n.
  std::string file(std::string_view added = "") const {
    std::string out = before + head(0, "shortcuts") + shortcuts + std::string(added) + shortcuts_end + after;
    if (top_end) out += *top_end;
    return out;
  }
};

/// The seventeen keys Steam writes today.
std::string steam_entry(std::string_view key, std::string_view name, std::uint32_t id) {
  // Besides the usual keys, LaunchOptions, LastPlayTime and a two-tag list carry non-empty values
  // that an add must leave untouched.
  return list(key, int32("appid", id) + text("AppName", name) +
                       text("Exe", "\"/Applications/" + std::string(name) + ".app\"") +
                       text("StartDir", "\"/Applications/\"") + text("icon", "") + text("ShortcutPath", "") +
                       text("LaunchOptions", "--fullscreen") + int32("IsHidden", 0) + int32("AllowDesktopConfig", 1) +
                       int32("AllowOverlay", 1) + int32("OpenVR", 0) + int32("Devkit", 0) + text("DevkitGameID", "") +
                       int32("DevkitOverrideAppID", 0) + int32("LastPlayTime", 1700000000) + text("FlatpakAppID", "") +
                       list("tags", text("0", "favorite") + text("1", "Emulators")));
}

/// An older entry: lower-case "appname" and "exe", no "appid".
std::string old_entry(std::string_view key) {
  return list(key, text("appname", "Old Tool") + text("exe", "\"/usr/local/bin/tool\"") +
                       text("StartDir", "\"/usr/local/bin/\"") + text("icon", "") + text("ShortcutPath", "") +
                       text("LaunchOptions", "") + int32("IsHidden", 0) + int32("AllowDesktopConfig", 1) +
                       int32("OpenVR", 0) + list("tags", ""));
}

// Keys run "0" to count-1, each entry holding only AppName "g<i>"; with 60 entries the appended
// key is "60".
std::string many_short_entries(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += list(std::to_string(i), text("AppName", "g" + std::to_string(i)));
  return out;
}

std::string raw_entry(std::string_view key) {
  // After AppName come fields with type codes 3, 4, 5, 6, 7 and 10 and raw payloads, which must
  // pass through parsing and writing byte for byte.
  return list(key, text("AppName", "Raw") + head(3, "float") + "\0\0\x80\x3f"s + head(4, "pointer") + "\x10\0\0\0"s +
                       head(6, "colour") + "\xff\x80\x40\x00"s + head(7, "uint64") + "\x01\0\0\0\0\0\0\x80"s +
                       head(10, "int64") + "\xff\xff\xff\xff\xff\xff\xff\xff" + head(5, "wide") + "h\0\xe9\0\0\0"s);
}

std::vector<Layout> layouts() {
  return {
      {"Steam's seventeen keys", steam_entry("0", "Other", 0x80000001) + steam_entry("1", "Second", 0xfffffffe), 2},
      {"an older entry", old_entry("0"), 1},
      {"many short entries", many_short_entries(60), 60},
      {"raw types and wide text", raw_entry("0") + list("1", text("AppName", "caf\xe9 \xff")), 2},
      {"0B ends", list("0", text("AppName", "x") + list("tags", "", '\x0b'), '\x0b'), 1, '\x0b', "", "", '\x0b'},
      {"no top-level end byte", old_entry("0"), 1, '\x08', "", "", std::nullopt},
      {"other top-level entries", old_entry("0"), 1, '\x08', text("first", "a"), list("last", text("k", "v"))},
  };
}

/// What python3-vdf reads from the file: every list as [key, value] pairs.
Json python_read(const fs::path& file) {
  // Runs the read_shortcuts.py helper from the test folder with the system python3. A non-zero
  // exit or output that is not JSON is recorded as a failure, and null Json is returned.
  auto run = testkit::run({"/usr/bin/python3", Q2_STEAM_TEST_DIR "/read_shortcuts.py", file.string()});
  EXPECT_EQ(run.code, 0) << run.err;
  auto parsed = platform::parse_strict(run.out);
  EXPECT_TRUE(parsed) << run.out;
  return parsed.value_or(Json());
}

/// The value of `key` in a list read by python, as [key, value] pairs.
Json member(const Json& pairs, std::string_view key) {
  // The first pair with a matching key wins; ADD_FAILURE fails the test but lets it go on with a
  // null value.
  for (const auto& pair : pairs) {
    if (pair[0] == key) return pair[1];
  }
  ADD_FAILURE() << "no key " << key;
  return Json();
}

/// Checks the launcher's entry as python3-vdf reads it.
void expect_launcher_entry(const Json& entry, std::string_view icon) {
  std::vector<std::string> keys;
  for (const auto& pair : entry) keys.push_back(pair[0]);
  // Keys and their order must be exactly those add writes for a new entry.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"appid", "AppName", "Exe", "StartDir", "icon", "ShortcutPath", "LaunchOptions",
                                      "IsHidden", "AllowDesktopConfig", "AllowOverlay", "OpenVR", "Devkit",
                                      "DevkitGameID", "DevkitOverrideAppID", "LastPlayTime", "FlatpakAppID", "tags"}));
  // The app id is stored as four bytes and python3-vdf reads it as signed, so 3791100225 comes
  // back as 3791100225 − 4294967296 = −503867071.
  EXPECT_EQ(member(entry, "appid"), -503867071);
  EXPECT_EQ(member(entry, "AppName"), "quORVANE 2");
  EXPECT_EQ(member(entry, "Exe"), "\"/a/b/play\"");
  EXPECT_EQ(member(entry, "StartDir"), "\"/a/b\"");
  EXPECT_EQ(member(entry, "icon"), icon);
  EXPECT_EQ(member(entry, "AllowOverlay"), 1);
  // An empty tags list reads back as an empty pair array.
  EXPECT_EQ(member(entry, "tags"), Json::array());
}

class LayoutsTest : public SteamTest {};

TEST_F(LayoutsTest, AddKeepsOtherEntriesAndRemoveGivesTheFileBack) {
  const auto account = user("1");
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    const std::string original = layout.file();
    // Parsing and writing again must give back the exact bytes; otherwise the comparisons after
    // the add would fail for reasons the add did not cause.
    auto tree = vdf::parse(original);
    ASSERT_TRUE(tree) << tree.error();
    std::string again;
    vdf::write_list(again, *tree);
    EXPECT_EQ(again, original);

    testkit::write_text(file(account), original);
    // Without artwork, add appends launcher_entry under the next key, keeps every other byte and
    // saves the original as the backup.
    ASSERT_TRUE(steam::add(account, target, std::nullopt));
    EXPECT_EQ(testkit::read_text(file(account)), layout.file(launcher_entry(std::to_string(layout.count))));
    EXPECT_EQ(testkit::read_text(backup(account)), original);

    // remove answers true because it found the entry, and dropping it gives back the original
    // bytes exactly.
    EXPECT_EQ(steam::remove(account, target), true);
    EXPECT_EQ(testkit::read_text(file(account)), original);
  }
}

TEST_F(LayoutsTest, PythonVdfReadsWhatIsWritten) {
  const auto account = user("1");
  const std::string icon = (grid(account) / "3791100225_icon.png").string();
  // With artwork given, the entry's icon points at the grid icon file whatever the image bytes
  // are.
  const steam::Artwork art = {"p", "l", "h", "i"};

  // A new file.
  ASSERT_TRUE(steam::add(account, target, art));
  Json read = python_read(file(account));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0][0], "shortcuts");
  ASSERT_EQ(read[0][1].size(), 1u);
  EXPECT_EQ(read[0][1][0][0], "0");
  expect_launcher_entry(read[0][1][0][1], icon);

  // Each layout that ends its lists with 08, after the add.
  for (const Layout& layout : layouts()) {
    // Layouts with 0x0B end bytes, or with no top-level end byte, are skipped here.
    if (layout.shortcuts_end != '\x08' || layout.top_end != '\x08') continue;
    SCOPED_TRACE(layout.name);
    testkit::write_text(file(account), layout.file());
    ASSERT_TRUE(steam::add(account, target, art));
    read = python_read(file(account));
    const Json shortcuts = member(read, "shortcuts");
    ASSERT_EQ(shortcuts.size(), layout.count + 1);
    // Existing keys stay 0 to count-1, and the launcher's entry comes last under key count.
    for (std::size_t i = 0; i <= layout.count; ++i) EXPECT_EQ(shortcuts[i][0], std::to_string(i));
    expect_launcher_entry(shortcuts.back()[1], icon);
  }
}

}  // namespace
