/*
 * Tests the slot scanner: which folder names count as game save slots, the 64-bit FNV-1a hash
 * shown for STATE files, and where savedata, emulator homes and backups are found. It also checks
 * how each slot is described from its files (PARAM.SFO texts, time, size, file count, icon, state
 * hash) and how last_save picks the newest slot. slots_in scans one savedata folder for a side and
 * user. list_slots joins that scan over every emulator user. to_json shapes both slot records and
 * last-save records with a fixed key order. Most tests use the Slots fixture, which resolves
 * locations from default settings inside a sandbox. write_dated sets file times so that time-based
 * choices can be checked.
 */
#include "saves/slots.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "core/settings.h"
#include "core/text.h"
#include "saves/copy.h"
#include "sfo/sfo.h"
#include "fixtures.h"
#include "save_files.h"
#include "slots_fixture.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using saves_test::write_dated;

using saves_test::Slots;

// Names must start with the nine-character prefix used here and add at least one more character.
// Nine plus 55 characters (64) passes, while nine plus 56 (65) fails. A space, a dot, lower case
// or another prefix also fail.
TEST(SlotNames, OnlyGameSlotFoldersCount) {
  for (const char* good : {"QZRV41729-A_1", "WXKD27403DATA00", "QZRV417290"})
    EXPECT_TRUE(saves::valid_slot(good)) << good;
  for (const std::string& bad : std::vector<std::string>{
           std::string("QZRV41729"), std::string("QZRV41729 A"), std::string("qzrv41729DATA"),
           "QZRV41729" + std::string(56, 'A'), std::string("ABCD12345DATA"), std::string("QZRV41729.1")}) {
    EXPECT_FALSE(saves::valid_slot(bad)) << bad;
  }
  EXPECT_TRUE(saves::valid_slot("QZRV41729" + std::string(55, 'A')));
  // The refused name is quoted JSON-style, with its quote, backslash and line feed escaped.
  EXPECT_EQ(saves::not_a_slot("a\"b\\\n"), "\"a\\\"b\\\\\\n\": not an quORVANE 2 save folder");
}

// These check known answers: the empty input gives the offset basis. fnv1a_add continues a hash,
// so hashing "\xff" then a NUL byte equals hashing both at once. The two-argument string
// constructor keeps that NUL.
TEST(Fnv1a, KnownAnswers) {
  EXPECT_EQ(saves::fnv1a(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(saves::fnv1a("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(saves::fnv1a("foobar"), 0x85944171f73967e8ULL);
  EXPECT_EQ(saves::fnv1a(std::string("\xff\0", 2)), saves::fnv1a_add(saves::fnv1a("\xff"), std::string(1, '\0')));
}

TEST_F(Slots, LocationsFollowTheGamedataRootAndTheHomeFolder) {
  const auto data = sandbox.data_root();
  core::Settings settings = core::Settings::defaults();
  // A quoted PS3_GAMEDATA_ROOT in extra_env moves the port's savedata under /g. The emulator homes
  // follow the sandbox home, and backups sit in "save-backups" under the data root.
  settings.extra_env = "PS3_GAMEDATA_ROOT=\"/g\"";
  const auto where = saves::save_locations(settings);
  EXPECT_EQ(where.port_savedata(), fs::path("/g/dev_hdd0/home/00000001/savedata"));
  EXPECT_EQ(where.rpcs3_homes, sandbox.home() / "Library/Application Support/rpcs3/dev_hdd0/home");
  EXPECT_EQ(where.backups, data / "save-backups");
}

TEST_F(Slots, EmulatorUsersAreEightDigitFolders) {
  const auto homes = locations().rpcs3_homes;
  // Only eight-digit names count, and a link to a folder counts as well. "1234567" (seven digits),
  // "0000000x" and the plain file 00000003 are skipped, and the result is sorted.
  for (const char* user : {"00000002", "00000001", "1234567", "0000000x"}) fs::create_directories(homes / user);
  write_dated(homes / "00000003", "a file");
  fs::create_directories(sandbox.root() / "elsewhere");
  fs::create_directory_symlink(sandbox.root() / "elsewhere", homes / "00000004");
  EXPECT_EQ(saves::rpcs3_users(locations()), (std::vector<std::string>{"00000001", "00000002", "00000004"}));

  // The port side ignores the user and always uses the port's savedata. The emulator side refuses
  // a user that is not eight digits.
  EXPECT_EQ(saves::savedata_dir(locations(), saves::Side::rpcs3, "00000002"), homes / "00000002/savedata");
  EXPECT_EQ(saves::savedata_dir(locations(), saves::Side::port, "whatever"), port());
  EXPECT_EQ(saves::savedata_dir(locations(), saves::Side::rpcs3, "12").error(), "\"12\": not an RPCS3 user folder");
}

TEST_F(Slots, ScanDescribesEachSlot) {
  const fs::path a = port() / "QZRV41729-A";
  write_dated(a / "PARAM.SFO",
              testkit::write_sfo({{"TITLE", "Game"}, {"SUB_TITLE", "Chapter 1"}, {"DETAIL", "At the gate"}}), 1000);
  write_dated(a / "STATE", "", 2000);
  write_dated(a / "ICON0.PNG", testkit::icon_png(), 500);
  write_dated(a / "sub/DATA.BIN", "12345", 3000);
  const fs::path b = port() / "QZRV41729-B";
  // An empty PARAM.SFO is still read as the text form, giving sfo "text" with empty texts.
  write_dated(b / "PARAM.SFO", "", 1500);  // an empty text file
  write_dated(b / "x", "abc", 100);
  fs::create_directories(port() / "QZRV41729-C");  // empty: time 0

  // Not slots: a file named like one, a name that fails the check, a dangling link.
  write_dated(port() / "QZRV41729-FILE", "f");
  fs::create_directories(port() / "QZRV41729");
  fs::create_directory_symlink(sandbox.root() / "missing", port() / "QZRV41729-DANGLING");
  // A link to a slot folder is a slot; links inside a slot are not followed.
  write_dated(sandbox.root() / "outside/QZRV41729-L/STATE", "state", 4000);
  write_dated(sandbox.root() / "outside/big", std::string(1000, 'b'));
  fs::create_directory_symlink(sandbox.root() / "outside/QZRV41729-L", port() / "QZRV41729-L");
  fs::create_directory_symlink(sandbox.root() / "outside", a / "link-to-outside");
  fs::create_symlink(sandbox.root() / "outside/big", a / "link-to-file");

  // true asks for icons, so ICON0.PNG is read and turned into a data URL.
  const auto slots = saves::slots_in(port(), saves::Side::port, "00000001", true);
  ASSERT_EQ(saves::slot_names(slots),
            (std::vector<std::string>{"QZRV41729-A", "QZRV41729-B", "QZRV41729-C", "QZRV41729-L"}));

  const saves::Slot& first = slots[0];
  EXPECT_EQ(first.title, "Game");
  EXPECT_EQ(first.subtitle, "Chapter 1");
  EXPECT_EQ(first.detail, "At the gate");
  EXPECT_EQ(first.sfo, "binary");
  // STATE's time (2000) is used even though sub/DATA.BIN is newer (3000).
  EXPECT_EQ(first.modified, 2000u);  // STATE wins
  // Four regular files: PARAM.SFO, STATE, ICON0.PNG and sub/DATA.BIN. The two links inside A are
  // not counted, so the size leaves out the 1000-byte file one of them points to.
  EXPECT_EQ(first.files, 4u);
  EXPECT_EQ(first.size, fs::file_size(a / "PARAM.SFO") + 0 + testkit::icon_png().size() + 5);
  EXPECT_EQ(first.icon, "data:image/png;base64," + core::base64(testkit::icon_png()));
  EXPECT_EQ(first.state_hash, "cbf29ce484222325");  // empty STATE: the FNV-1a basis

  EXPECT_EQ(slots[1].sfo, "text");
  EXPECT_EQ(slots[1].title, "");
  EXPECT_EQ(slots[1].modified, 1500u);  // no STATE: PARAM.SFO
  EXPECT_EQ(slots[1].icon, std::nullopt);
  EXPECT_EQ(slots[1].state_hash, std::nullopt);
  EXPECT_EQ(slots[2].sfo, "none");
  EXPECT_EQ(slots[2].modified, 0u);
  EXPECT_EQ(slots[2].files, 0u);
  // The slot reached through a link is hashed like any other: the hash of "state" written as 16
  // lower-case hex digits.
  EXPECT_EQ(slots[3].state_hash, fmt::format("{:016x}", saves::fnv1a("state")));

  const auto json = saves::to_json(first);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // Key order is fixed, with the state hash named "stateHash".
  EXPECT_EQ(keys, (std::vector<std::string>{"side", "user", "name", "path", "title", "subtitle", "detail", "modified",
                                            "size", "files", "icon", "stateHash", "sfo"}));
  EXPECT_EQ(json["side"], "port");
  EXPECT_EQ(saves::to_json(slots[1])["icon"], nullptr);

  // Without icons the file is not read.
  EXPECT_EQ(saves::slots_in(port(), saves::Side::port, "00000001", false)[0].icon, std::nullopt);
}

// A slot shows its texts within bounds a few times the console's own fields:
// longer ones are cut at a character boundary, shorter ones and those that are
// not UTF-8 read as ever, in either form of PARAM.SFO. The status record's
// latest save shows the same texts.
TEST_F(Slots, LongTextsAreCutAtACharacterBoundary) {
  using Text = std::function<std::string(std::size_t)>;  // a field's text for its bound
  // Two-, four- and three-byte UTF-8 sequences; the last is the replacement character that bytes
  // which are not UTF-8 become.
  const std::string e_acute = "\xC3\xA9";
  const std::string smile = "\xF0\x9F\x98\x80";
  const std::string fffd = "\xEF\xBF\xBD";
  auto repeat = [](std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
  struct Case {
    const char* what;
    testkit::SfoForm form;
    Text written;
    Text shown;
  };
  // For example, with bound max, "a character across the bound" writes max-1 'a' plus two-byte é.
  // That would end at max+1, so é is dropped and max-1 bytes remain. Each control byte is written
  // in JSON as a six-byte escape, so only max/6 fit, which shows the bound applies to the
  // JSON-escaped length. Quotes take two bytes each, so max/2 quotes fit and the line feeds are
  // all cut. A single \xE9 becomes one replacement character, and max \xFF bytes become
  // replacement characters of three bytes each, so max/3 fit.
  const std::vector<Case> cases = {
      {"ASCII past the bound", testkit::SfoForm::text, [](std::size_t max) { return std::string(max + 100, 'a'); },
       [](std::size_t max) { return std::string(max, 'a'); }},
      {"ASCII past the bound, binary form", testkit::SfoForm::binary,
       [](std::size_t) { return std::string(85 * 1024, 'b'); }, [](std::size_t max) { return std::string(max, 'b'); }},
      {"exactly the bound", testkit::SfoForm::text, [](std::size_t max) { return std::string(max, 'a'); },
       [](std::size_t max) { return std::string(max, 'a'); }},
      {"a character across the bound", testkit::SfoForm::text,
       [&](std::size_t max) { return std::string(max - 1, 'a') + e_acute + "b"; },
       [](std::size_t max) { return std::string(max - 1, 'a'); }},
      {"a 4-byte character across the bound", testkit::SfoForm::text,
       [&](std::size_t max) { return std::string(max - 2, 'a') + smile; },
       [](std::size_t max) { return std::string(max - 2, 'a'); }},
      {"a character ending at the bound", testkit::SfoForm::binary,
       [&](std::size_t max) { return std::string(max - 2, 'a') + e_acute + "b"; },
       [&](std::size_t max) { return std::string(max - 2, 'a') + e_acute; }},
      {"control characters, which JSON writes as escapes", testkit::SfoForm::binary,
       [](std::size_t max) { return std::string(max, '\x01'); },
       [](std::size_t max) { return std::string(max / 6, '\x01'); }},
      {"quotes and line feeds, which JSON writes as two bytes", testkit::SfoForm::binary,
       [](std::size_t max) { return std::string(max, '"') + std::string(max, '\n'); },
       [](std::size_t max) { return std::string(max / 2, '"'); }},
      {"ordinary text", testkit::SfoForm::text, [](std::size_t) { return "Chapter 3\nAt the docks"; },
       [](std::size_t) { return "Chapter 3\nAt the docks"; }},
      {"not UTF-8", testkit::SfoForm::text, [](std::size_t) { return "caf\xE9"; },
       [&](std::size_t) { return "caf" + fffd; }},
      {"not UTF-8 past the bound", testkit::SfoForm::text, [](std::size_t max) { return std::string(max, '\xFF'); },
       [&](std::size_t max) { return repeat(fffd, max / 3); }},
  };
  const auto settings = core::Settings::defaults();
  for (const Case& c : cases) {
    fs::remove_all(port());
    // All three fields are written in one file, each sized against its own bound, and checked
    // against that same bound.
    testkit::write_param_sfo(port() / "QZRV41729-A/PARAM.SFO",
                             {{"TITLE", c.written(saves::title_max_bytes)},
                              {"SUB_TITLE", c.written(saves::subtitle_max_bytes)},
                              {"DETAIL", c.written(saves::detail_max_bytes)}},
                             c.form);
    const auto slots = saves::slots_in(port(), saves::Side::port, "00000001", false);
    ASSERT_EQ(slots.size(), 1u) << c.what;
    EXPECT_EQ(slots[0].title, c.shown(saves::title_max_bytes)) << c.what;
    EXPECT_EQ(slots[0].subtitle, c.shown(saves::subtitle_max_bytes)) << c.what;
    EXPECT_EQ(slots[0].detail, c.shown(saves::detail_max_bytes)) << c.what;
    // last_save must show exactly the texts the slot list shows.
    const auto latest = saves::last_save(settings);
    ASSERT_TRUE(latest) << c.what;
    EXPECT_EQ(latest->title, slots[0].title) << c.what;
    EXPECT_EQ(latest->subtitle, slots[0].subtitle) << c.what;
    EXPECT_EQ(latest->detail, slots[0].detail) << c.what;
  }
}

// A slot's icon is a save icon or none: a PNG file (its signature and header
// read, nothing decoded) of at most `icon_max_bytes`, with sides up to
// `icon_max_side`.
TEST_F(Slots, OnlySaveIconsAreShown) {
  using saves_test::png_header;
  std::string other_chunk = png_header(320, 176);
  // Bytes 12 to 15 are the first chunk's type, after the 8-byte signature and 4-byte length.
  // Putting IDAT there leaves a header whose first chunk is not IHDR.
  other_chunk.replace(12, 4, "IDAT");
  const struct {
    const char* what;
    std::string bytes;
    std::uint64_t size;  // grown to this with zeros when larger
    bool shown;
  } cases[] = {
      {"a real PNG", std::string(testkit::icon_png()), 0, true},
      {"a save icon's header", png_header(320, 176), 0, true},
      {"the largest sides", png_header(saves::icon_max_side, saves::icon_max_side), 0, true},
      {"the largest file", png_header(320, 176), saves::icon_max_bytes, true},
      {"a file past the bound", png_header(320, 176), saves::icon_max_bytes + 1, false},
      {"not a PNG", "png!", 0, false},
      {"zeros", "", 250 * 1024, false},
      {"too wide", png_header(saves::icon_max_side + 1, 176), 0, false},
      {"too tall", png_header(320, 4096), 0, false},
      {"no height", png_header(320, 0), 0, false},
      {"a header cut short", png_header(320, 176).substr(0, 23), 0, false},
      {"another chunk first", other_chunk, 0, false},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) {
    // Slots are numbered by case index with two digits, so their sorted order is the case order
    // and slots[i] matches cases[i].
    const fs::path icon = port() / fmt::format("QZRV41729-{:02}", names.size()) / "ICON0.PNG";
    saves_test::write(icon, c.bytes);
    // resize_file pads with zero bytes up to the exact size, so "the largest file" is exactly
    // icon_max_bytes and the next case is one byte more.
    if (c.size > c.bytes.size()) fs::resize_file(icon, c.size);
    names.push_back(icon.parent_path().filename().string());
  }
  const auto slots = saves::slots_in(port(), saves::Side::port, "00000001", true);
  ASSERT_EQ(saves::slot_names(slots), names);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // A shown icon is the whole file's bytes in base64 behind the PNG data-URL prefix.
    const auto url = "data:image/png;base64," + core::base64(testkit::read_text(slots[i].path / "ICON0.PNG"));
    EXPECT_EQ(slots[i].icon, cases[i].shown ? std::optional(url) : std::nullopt) << cases[i].what;
  }
}

// With neither STATE nor PARAM.SFO present, the newest file at any depth sets the time: 300, from
// deep/two.
TEST_F(Slots, TimeFallsBackToTheNewestFile) {
  write_dated(port() / "QZRV41729-A/one", "1", 100);
  write_dated(port() / "QZRV41729-A/deep/two", "2", 300);
  write_dated(port() / "QZRV41729-A/three", "3", 200);
  EXPECT_EQ(saves::slots_in(port(), saves::Side::port, "00000001", false)[0].modified, 300u);
}

TEST_F(Slots, TimesAfter2262AreRead) {
  // 10,413,792,000 seconds is about 1.04e19 nanoseconds, beyond the signed 64-bit limit of about
  // 9.22e18, so these times must be read without overflow.
  constexpr std::uint64_t year_2300 = 10'413'792'000;  // past signed 64-bit nanoseconds
  write_dated(port() / "QZRV41729-A/STATE", "", year_2300);
  write_dated(port() / "QZRV41729-B/DATA", "", year_2300 + 1);
  const auto slots = saves::slots_in(port(), saves::Side::port, "00000001", false);
  EXPECT_EQ(slots.at(0).modified, year_2300);
  EXPECT_EQ(slots.at(1).modified, year_2300 + 1);
  EXPECT_EQ(saves::last_save(core::Settings::defaults())->modified, year_2300 + 1);
}

TEST_F(Slots, UnreadableFilesLeaveTheirFieldsEmpty) {
  // STATE and PARAM.SFO as folders: present, but not readable as files.
  fs::create_directories(port() / "QZRV41729-A/STATE");
  fs::create_directories(port() / "QZRV41729-A/PARAM.SFO");
  fs::create_directories(port() / "QZRV41729-A/ICON0.PNG");
  // Folders named like the files are skipped rather than failing the scan: no hash, sfo "none" and
  // no icon.
  const auto slot = saves::slots_in(port(), saves::Side::port, "00000001", true).at(0);
  EXPECT_EQ(slot.state_hash, std::nullopt);
  EXPECT_EQ(slot.sfo, "none");
  EXPECT_EQ(slot.icon, std::nullopt);
}

TEST_F(Slots, EmulatorSlotsJoinInUserOrder) {
  const auto homes = locations().rpcs3_homes;
  write_dated(homes / "00000002/savedata/QZRV41729-A/STATE", "x");
  write_dated(homes / "00000001/savedata/QZRV41729-B/STATE", "x");
  write_dated(homes / "00000001/savedata/QZRV41729-A/STATE", "x");
  // Slots are ordered by user, then by name within each user. The port side is empty because only
  // emulator folders were written.
  const auto slots = saves::list_slots(locations(), saves::Side::rpcs3, false);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0].user, "00000001");
  EXPECT_EQ(slots[0].name, "QZRV41729-A");
  EXPECT_EQ(slots[1].name, "QZRV41729-B");
  EXPECT_EQ(slots[2].user, "00000002");
  EXPECT_EQ(slots[2].side, saves::Side::rpcs3);
  EXPECT_TRUE(saves::list_slots(locations(), saves::Side::port, false).empty());
}

TEST_F(Slots, LastSaveIsTheNewestAndTheLastNameOnTies) {
  const auto settings = core::Settings::defaults();
  // With no slots at all there is no last save.
  EXPECT_EQ(saves::last_save(settings), std::nullopt);
  write_dated(port() / "QZRV41729-A/STATE", "", 500);
  write_dated(port() / "QZRV41729-C/STATE", "", 900);
  write_dated(port() / "QZRV41729-B/STATE", "", 900);
  write_dated(port() / "QZRV41729-B/PARAM.SFO", "TITLE=T\nSUB_TITLE=S\nDETAIL=D\n");
  // A (500) is oldest. B and C tie at 900, and the later name, C, wins.
  auto latest = saves::last_save(settings);
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->folder, port() / "QZRV41729-C");
  // B's STATE moves to 901, so B becomes newest by time alone, and its PARAM.SFO gives the title,
  // subtitle and detail.
  write_dated(port() / "QZRV41729-B/STATE", "", 901);
  latest = saves::last_save(settings);
  EXPECT_EQ(latest->folder, port() / "QZRV41729-B");
  const auto json = saves::to_json(*latest);
  // The expected text is parsed and dumped again so both sides share one formatting. Its key order
  // matters: title, subtitle, detail, modified, folder.
  EXPECT_EQ(json.dump(), platform::Json::parse(R"({"title":"T","subtitle":"S","detail":"D","modified":901,"folder":")" +
                                               (port() / "QZRV41729-B").string() + "\"}")
                             .dump());
}

}  // namespace
