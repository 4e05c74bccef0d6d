/*
 * Tests saves::export_to_rpcs3 and saves::import_from_rpcs3, which move one save slot between the
 * port's savedata folder and an emulator user's savedata folder. The port keeps PARAM.SFO as
 * KEY=value text and PARAM.PFD as a text list of protected files. The emulator side has a binary
 * PARAM.SFO table, which these tests check through the sfo reader/writer and, for exports, through
 * a separate Python reader. The tests also check that replacing an existing slot first makes a
 * backup, that export merges into an existing binary table rather than rebuilding it, and that a
 * rejected request leaves the whole sandbox as it was. Every call takes its paths from the default
 * settings inside the sandbox and passes the time t0 as "now".
 */
#include "saves/exchange.h"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/json.h"
#include "saves/backup.h"
#include "saves/copy.h"
#include "sfo/sfo.h"
#include "fixtures.h"
#include "hostile_files.h"
#include "save_files.h"
#include "testkit.h"
#include "tree_contents.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;
using saves_test::t0;
using saves_test::tree;
using saves_test::write;
using sfo::PsfEntry;

using saves_test::slot;
// The emulator user folder name used throughout, eight digits.
const std::string user = "00000002";

// Builds the port's text PARAM.SFO with one KEY=value line per field. The emulator's
// SAVEDATA_LIST_PARAM appears here as LIST_PARAM.
std::string port_sfo(std::string_view title, std::string_view sub_title, std::string_view detail,
                     std::string_view attribute, std::string_view list_param) {
  return fmt::format("TITLE={}\nSUB_TITLE={}\nDETAIL={}\nATTRIBUTE={}\nLIST_PARAM={}\n", title, sub_title, detail,
                     attribute, list_param);
}

// The emulator PARAM.SFO as the independent reader sees it: key to (format, max length, data hex), in file order.
std::vector<std::tuple<std::string, int, unsigned, std::string>> read_back(const fs::path& file) {
  // The script path is a string-literal macro joined to the script name at compile time. The
  // reader prints the file's layout as JSON on stdout.
  const auto run = testkit::run({"python3", Q2_SFO_TEST_DIR "/psf_reader.py", "read", file.string()});
  EXPECT_EQ(run.code, 0) << run.err;
  std::vector<std::tuple<std::string, int, unsigned, std::string>> entries;
  // A failed run returns no entries, so the comparison in the caller fails instead of the JSON
  // parse throwing.
  if (run.code != 0) return entries;
  const Json layout = Json::parse(run.out);
  for (const auto& entry : layout["entries"]) {
    entries.emplace_back(entry["key"].get<std::string>(), entry["format"].get<int>(),
                         entry["maxLength"].get<unsigned>(), entry["data"].get<std::string>());
  }
  return entries;
}

// Lowercase hex with the high nibble first, two digits per byte, so the byte 0x07 becomes "07".
std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

class Exchange : public testkit::SandboxTest {
 protected:
  // Every call rebuilds the locations from default settings, so paths follow the sandbox the
  // fixture set up.
  saves::Locations where() { return saves::save_locations(core::Settings::defaults()); }
  fs::path port_slot() { return where().port_savedata() / slot; }
  fs::path emu_slot() { return where().rpcs3_savedata(user) / slot; }
  std::size_t backup_count() { return saves::list_backups(where()).size(); }

  // A port slot with DATA and SYS/CFG, only DATA protected.
  void write_port_slot() {
    write(port_slot() / "PARAM.SFO", port_sfo("Chapter 3", "The Docks", "Day 12", "+7", "LP"));
    write(port_slot() / "PARAM.PFD", "DATA\n");
    write(port_slot() / "DATA", "data");
    write(port_slot() / "SYS/CFG", "cfg");
  }
};

// Only plain decimal text counts, with an optional leading '+', no spaces and no sign alone,
// within 0 to 4294967295. Anything else, including a value one past that limit, gives 0.
TEST(Attribute, OnlyUnsigned32BitDecimals) {
  struct Case {
    const char* text;
    std::uint32_t value;
  };
  for (const Case& c :
       {Case{"7", 7}, Case{"+7", 7}, Case{"007", 7}, Case{"-1", 0}, Case{"7a", 0}, Case{"", 0}, Case{"+", 0},
        Case{" 7", 0}, Case{"4294967295", 4294967295u}, Case{"4294967296", 0}, Case{"99999999999999999999", 0}}) {
    EXPECT_EQ(saves::attribute_value(c.text), c.value) << c.text;
  }
}

// The user folder exists but holds no copy of the slot, so nothing needs a backup and the table is
// built from scratch.
TEST_F(Exchange, ExportToAUserWithoutTheSlotWritesTheWholeTable) {
  write_port_slot();
  fs::create_directories(where().rpcs3_homes / user);
  // The exported PARAM.SFO takes this time from the port's file instead of the time of the export.
  saves::set_mtime(port_slot() / "PARAM.SFO", t0 - 50);

  auto report = saves::export_to_rpcs3(where(), slot, user, t0);
  ASSERT_TRUE(report) << report.error();
  EXPECT_FALSE(report->backup);
  EXPECT_EQ(report->slots, std::vector<std::string>{slot});
  // The port's text PARAM.PFD is not copied. Its list shows up as the file entries instead.
  EXPECT_FALSE(fs::exists(emu_slot() / "PARAM.PFD"));
  EXPECT_EQ(testkit::read_text(emu_slot() / "SYS/CFG"), "cfg");
  EXPECT_EQ(saves::mtime(emu_slot() / "PARAM.SFO"), t0 - 50);

  using E = std::tuple<std::string, int, unsigned, std::string>;
  // Keys are listed in ascending byte order, so the '*' file entries come first. *DATA is 1
  // because DATA is listed as protected. Entries with format 0x0404 hold 4-byte little-endian
  // integers, so ATTRIBUTE "+7" becomes 07000000. String entries end with a NUL byte, which is why
  // "SD" is stored as three bytes. RPCS3_BLIST joins the slot's two files with '/' into 13 bytes,
  // including the NUL.
  const std::vector<E> expected{
      {"*DATA", 0x0404, 4, "01000000"},
      {"*SYS/CFG", 0x0404, 4, "00000000"},
      {"ACCOUNT_ID", 0x0004, 16, hex(std::string(16, '0'))},
      {"ATTRIBUTE", 0x0404, 4, "07000000"},
      {"CATEGORY", 0x0204, 4, hex(std::string("SD\0", 3))},
      {"DETAIL", 0x0204, 1024, hex(std::string("Day 12\0", 7))},
      {"PARAMS", 0x0204, 1024, "00"},
      {"PARAMS2", 0x0204, 12, "00"},
      {"PARENTAL_LEVEL", 0x0404, 4, "00000000"},
      {"RPCS3_BLIST", 0x0204, 16, hex(std::string("DATA/SYS/CFG\0", 13))},
      {"SAVEDATA_DIRECTORY", 0x0204, 32, hex(slot + '\0')},
      {"SAVEDATA_LIST_PARAM", 0x0204, 8, hex(std::string("LP\0", 3))},
      {"SUB_TITLE", 0x0204, 128, hex(std::string("The Docks\0", 10))},
      {"TITLE", 0x0204, 128, hex(std::string("Chapter 3\0", 10))},
  };
  EXPECT_EQ(read_back(emu_slot() / "PARAM.SFO"), expected);
}

// The emulator copy already has a binary table, a binary PARAM.PFD and a file GONE that the port
// does not have.
TEST_F(Exchange, ExportOverABinarySlotKeepsItsEntriesAndProtectionFile) {
  write_port_slot();
  write(port_slot() / "PARAM.SFO", port_sfo("A much longer title", "", "New detail", "1", ""));
  write(port_slot() / "NEW", "new file");
  const std::vector<PsfEntry> old{
      PsfEntry::int_entry("*DATA", 0),
      PsfEntry::str_entry("DETAIL", "old detail", 16),
      PsfEntry::str_entry("RPCS3_BLIST", "DATA", 8),
      PsfEntry::str_entry("SUB_TITLE", "old sub", 16),
      PsfEntry::str_entry("TITLE", "old", 8),
      PsfEntry{"OTHER", sfo::psf_raw, "raw", 4},
  };
  // The bytes include a NUL and 0xff, so the check below shows PARAM.PFD passes through byte for
  // byte.
  const std::string pfd_bytes("\0\x01binary pfd\xff", 13);
  write(emu_slot() / "PARAM.SFO", sfo::psf_write(old));
  write(emu_slot() / "PARAM.PFD", pfd_bytes);
  write(emu_slot() / "GONE", "only in the old copy");

  auto report = saves::export_to_rpcs3(where(), slot, user, t0);
  ASSERT_TRUE(report) << report.error();
  ASSERT_TRUE(report->backup);
  EXPECT_EQ(report->backup->reason, "before-export");
  // The backup taken before the export keeps the emulator's old copy under savedata/<slot>,
  // including the file the export then drops.
  EXPECT_EQ(testkit::read_text(where().backups / report->backup->id / "savedata" / slot / "GONE"),
            "only in the old copy");
  EXPECT_FALSE(fs::exists(emu_slot() / "GONE"));
  EXPECT_EQ(testkit::read_text(emu_slot() / "PARAM.PFD"), pfd_bytes);

  auto entries = sfo::psf_parse(testkit::read_text(emu_slot() / "PARAM.SFO"));
  ASSERT_TRUE(entries);
  // Each existing entry keeps its place and its room. *NEW and *SYS/CFG are added as 0.
  // RPCS3_BLIST keeps its old "DATA" even though the file set changed. OTHER keeps its raw bytes.
  // The new title becomes "A much " plus a NUL, which is 7 + 1 = 8 bytes, the old entry's room.
  EXPECT_EQ(*entries,
            (std::vector<PsfEntry>{
                PsfEntry::int_entry("*DATA", 0),  // an existing file entry stays as it was
                PsfEntry::int_entry("*NEW", 0), PsfEntry::int_entry("*SYS/CFG", 0),
                PsfEntry::str_entry("DETAIL", "New detail", 16), PsfEntry{"OTHER", sfo::psf_raw, "raw", 4},
                PsfEntry::str_entry("RPCS3_BLIST", "DATA", 8),
                PsfEntry::str_entry("SUB_TITLE", "old sub", 16),                   // the port's is empty
                PsfEntry{"TITLE", sfo::psf_utf8, std::string("A much \0", 8), 8},  // cut to the old entry's room
            }));
}

// A port PARAM.SFO that is already binary is written out exactly as it was, with no *EXTRA entry
// even though EXTRA is copied.
TEST_F(Exchange, ABinaryPortFileIsRewrittenWithoutNewFileEntries) {
  write(port_slot() / "DATA", "data");
  const std::vector<PsfEntry> port{PsfEntry::int_entry("*DATA", 1), PsfEntry::str_entry("TITLE", "copied by hand", 32)};
  write(port_slot() / "PARAM.SFO", sfo::psf_write(port));
  write(port_slot() / "EXTRA", "no entry for me");
  fs::create_directories(where().rpcs3_homes / user);
  ASSERT_TRUE(saves::export_to_rpcs3(where(), slot, user, t0));
  EXPECT_EQ(sfo::psf_parse(testkit::read_text(emu_slot() / "PARAM.SFO")), port);
}

TEST_F(Exchange, BadRequestsChangeNothingAndMakeNoBackup) {
  write_port_slot();
  // The existing emulator slot makes the export case for this slot a real overwrite, so the checks
  // also prove that no backup was made.
  write(emu_slot() / "PARAM.SFO", sfo::psf_write({PsfEntry::str_entry("TITLE", "emu", 8)}));
  write(where().rpcs3_savedata("00000003") / "QZRV41729-FIFO/STATE", "s");
  // A slot whose PARAM.SFO is a FIFO counts as "no save there" and must not block the import.
  testkit::make_fifo(where().rpcs3_savedata("00000003") / "QZRV41729-FIFO/PARAM.SFO");
  const auto missing_user_slot = where().rpcs3_savedata("00000009") / slot;

  struct Case {
    bool export_it;
    std::string user;
    std::string slot;
    std::string error;
  };
  const Case cases[] = {
      {true, user, "../QZRV41729", "\"../QZRV41729\": not an quORVANE 2 save folder"},
      {false, user, "SLOT", "\"SLOT\": not an quORVANE 2 save folder"},
      {true, "0000002", slot, "\"0000002\": not an RPCS3 user folder"},
      {false, "0000002", slot, "\"0000002\": not an RPCS3 user folder"},
      {true, "00000009", slot, "RPCS3 user 00000009 not found"},
      {false, "00000009", slot, missing_user_slot.string() + ": no save there"},
      {true, user, "QZRV41729-NONE", (where().port_savedata() / "QZRV41729-NONE").string() + ": no save there"},
      {false, "00000003", "QZRV41729-FIFO",
       (where().rpcs3_savedata("00000003") / "QZRV41729-FIFO").string() + ": no save there"},
  };
  // One snapshot of the whole sandbox is compared after every case, so a failure that left even a
  // backup or a stray folder behind would show.
  const auto before = tree(sandbox.root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto result = c.export_it ? saves::export_to_rpcs3(where(), c.slot, c.user, t0)
                              : saves::import_from_rpcs3(where(), c.user, c.slot, t0);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(tree(sandbox.root()), before);
  }
}

// The import's protected list: the emulator file's entries, else its text list,
// else the replaced port slot's list, else every copied file but the media.
TEST_F(Exchange, ImportChoosesTheProtectedList) {
  const std::string long_name(64, 'L');
  struct Case {
    const char* name;
    std::vector<PsfEntry> sfo;
    std::optional<std::string> emu_pfd;
    std::optional<std::string> port_pfd;
    std::optional<std::string> expected;  // the written PARAM.PFD, nullopt: none
  };
  // With *DATA present but 0, no PARAM.PFD is written even though both text lists exist. *GONE
  // names no file and is dropped, and the entry-based list comes out sorted. A text list keeps its
  // own order, while the previous list loses names that are no longer in the slot. In the last
  // case only DATA is written even though *SYS/CFG is set.
  const Case cases[] = {
      {"file entries, none set", {PsfEntry::int_entry("*DATA", 0)}, "DATA\n", "DATA\n", std::nullopt},
      {"file entries",
       {PsfEntry::int_entry("*STATE", 1), PsfEntry::int_entry("*DATA", 1), PsfEntry::int_entry("*GONE", 1)},
       std::nullopt,
       std::nullopt,
       "DATA\nSTATE\n"},
      {"text list", {}, "STATE\nDATA\n", "DATA\n", "STATE\nDATA\n"},
      {"previous list", {}, std::nullopt, "DATA\nGONE\n", "DATA\n"},
      {"every file", {}, std::nullopt, std::nullopt, "DATA\nSTATE\n"},
      {"nested names only through entries",
       {PsfEntry::int_entry("*SYS/CFG", 1), PsfEntry::int_entry("*DATA", 1)},
       std::nullopt,
       std::nullopt,
       "DATA\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with empty port, emulator and backup stores, so a PARAM.PFD from an earlier
    // case cannot serve as the previous list.
    for (const fs::path& store : {where().port_savedata(), where().rpcs3_homes, where().backups}) fs::remove_all(store);
    std::vector<PsfEntry> sfo = c.sfo;
    // Every table gets a TITLE, so the file is a readable parameter file whether or not the case
    // has entries.
    sfo.push_back(PsfEntry::str_entry("TITLE", "t", 8));
    write(emu_slot() / "PARAM.SFO", sfo::psf_write(sfo));
    for (const char* name : {"DATA", "STATE", "ICON0.PNG", "ICON1.PAM", "PIC1.PNG", "SND0.AT3", "SYS/CFG"}) {
      write(emu_slot() / name, name);
    }
    write(emu_slot() / long_name, "long");
    if (c.emu_pfd) write(emu_slot() / "PARAM.PFD", *c.emu_pfd);
    if (c.port_pfd) write(port_slot() / "PARAM.PFD", *c.port_pfd);

    auto report = saves::import_from_rpcs3(where(), user, slot, t0);
    ASSERT_TRUE(report) << report.error();
    if (c.expected) {
      EXPECT_EQ(testkit::read_text(port_slot() / "PARAM.PFD"), *c.expected);
      EXPECT_TRUE(sfo::previous_port_pfd(port_slot()));  // the next export can read it
    } else {
      EXPECT_FALSE(fs::exists(port_slot() / "PARAM.PFD"));
    }
    // The nested file is imported whichever list is chosen.
    EXPECT_EQ(testkit::read_text(port_slot() / "SYS/CFG"), "SYS/CFG");
  }
}

TEST_F(Exchange, ImportWritesTheTextParameterFile) {
  struct Case {
    std::vector<PsfEntry> sfo;
    std::string expected;
  };
  // An integer ATTRIBUTE prints as decimal. In the second case LIST_PARAM comes out empty even
  // though SAVEDATA_LIST_PARAM holds SLP, and a string ATTRIBUTE "12x" prints as 0. Fields missing
  // from the table print with empty values.
  const Case cases[] = {
      {{PsfEntry::str_entry("TITLE", "T", 8), PsfEntry::str_entry("SUB_TITLE", "S", 8),
        PsfEntry::str_entry("DETAIL", "D", 8), PsfEntry::int_entry("ATTRIBUTE", 9),
        PsfEntry::str_entry("SAVEDATA_LIST_PARAM", "SLP", 8)},
       "TITLE=T\nSUB_TITLE=S\nDETAIL=D\nATTRIBUTE=9\nLIST_PARAM=SLP\n"},
      {{PsfEntry::str_entry("LIST_PARAM", "", 8), PsfEntry::str_entry("SAVEDATA_LIST_PARAM", "SLP", 8),
        PsfEntry::str_entry("ATTRIBUTE", "12x", 8)},
       "TITLE=\nSUB_TITLE=\nDETAIL=\nATTRIBUTE=0\nLIST_PARAM=\n"},
  };
  for (const Case& c : cases) {
    write(emu_slot() / "PARAM.SFO", sfo::psf_write(c.sfo));
    // The text file written by the import must carry this time instead of the import time.
    saves::set_mtime(emu_slot() / "PARAM.SFO", t0 - 99);
    ASSERT_TRUE(saves::import_from_rpcs3(where(), user, slot, t0));
    EXPECT_EQ(testkit::read_text(port_slot() / "PARAM.SFO"), c.expected);
    EXPECT_EQ(saves::mtime(port_slot() / "PARAM.SFO"), t0 - 99);
  }
  // A text file in the emulator's slot is copied as it is.
  write(emu_slot() / "PARAM.SFO", "TITLE=plain\n");
  ASSERT_TRUE(saves::import_from_rpcs3(where(), user, slot, t0));
  EXPECT_EQ(testkit::read_text(port_slot() / "PARAM.SFO"), "TITLE=plain\n");
}

TEST_F(Exchange, AnUnreadableEmulatorParameterFileKeepsTheOldSlot) {
  write_port_slot();
  write(emu_slot() / "DATA", "emu data");
  // One byte over the limit is enough for the parameter file to be refused.
  write(emu_slot() / "PARAM.SFO", std::string(sfo::param_file_max_bytes + 1, 'x'));
  const auto old_port = tree(port_slot());

  auto failed = saves::import_from_rpcs3(where(), user, slot, t0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (emu_slot() / "PARAM.SFO").string() + ": File too large");
  EXPECT_EQ(tree(port_slot()), old_port);
  // The one extra entry is the slot folder itself, so nothing else sits in the port's savedata
  // folder.
  EXPECT_EQ(tree(where().port_savedata()).size(), old_port.size() + 1);  // no swap folder left beside it
  EXPECT_EQ(backup_count(), 1u);                                         // the safety backup stays
}

// Export and then import should give back the same port slot: ATTRIBUTE "+7" returns as 7, and the
// protected list returns as DATA alone.
TEST_F(Exchange, ARoundTripKeepsTheSlot) {
  write_port_slot();
  fs::create_directories(where().rpcs3_homes / user);
  ASSERT_TRUE(saves::export_to_rpcs3(where(), slot, user, t0));
  fs::remove_all(port_slot());
  // The import runs one second later than the export.
  ASSERT_TRUE(saves::import_from_rpcs3(where(), user, slot, t0 + 1));
  EXPECT_EQ(tree(port_slot()), (std::set<std::string>{"DATA=data", "PARAM.PFD=DATA\n",
                                                      "PARAM.SFO=TITLE=Chapter 3\nSUB_TITLE=The Docks\nDETAIL=Day "
                                                      "12\nATTRIBUTE=7\nLIST_PARAM=LP\n",
                                                      "SYS/", "SYS/CFG=cfg"}));
}

}  // namespace
