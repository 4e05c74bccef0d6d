// Archives made by Info-ZIP and Python at test time are read; ours pass their checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/json.h"
#include "testkit.h"
#include "zipfile/zipfile.h"

namespace {

namespace fs = std::filesystem;
using testkit::run;

constexpr zipfile::Limits limits = zipfile::save_import_limits;
// String-literal concatenation joins the build-provided directory macro with the helper script
// name at compile time.
const std::string tool = Q2_ZIPFILE_TEST_DIR "/zip_tool.py";

class ZipInterop : public ::testing::Test {
 protected:
  // Each test gets a fresh tree: a 3000-byte repetitive file that deflate compresses well, and a
  // 4-byte file one folder deeper, so archives hold both a nested directory and a compressed
  // member.
  void SetUp() override {
    fs::create_directories(dir() / "QZRV41729DATA/sub");
    testkit::write_text(dir() / "QZRV41729DATA/PARAM.SFO", std::string(3000, 's'));
    testkit::write_text(dir() / "QZRV41729DATA/sub/DATA.BIN", "data");
  }
  fs::path dir() const { return temp.path(); }
  fs::path archive() const { return dir() / "made.zip"; }

  // Runs a program in the temporary folder and expects it to succeed.
  void make(std::vector<std::string> argv) {
    auto made = run(std::move(argv), {}, dir());
    ASSERT_EQ(made.code, 0) << made.out << made.err;
  }
  // Runs a shell pipeline; $1 is the archive path.
  void pipe(const std::string& script) { make({"sh", "-c", script, "sh", archive().string()}); }

  std::map<std::string, std::string> members() {
    auto read = zipfile::read(archive(), limits);
    EXPECT_TRUE(read) << read.error();
    std::map<std::string, std::string> names;
    // A failed read has already failed the EXPECT above; value_or then yields no entries, so the
    // caller's comparison fails too instead of the test crashing. Entries are keyed by name, so
    // with a duplicate name only the last data kept survives.
    for (auto& entry : read.value_or(std::vector<zipfile::Entry>{})) names[entry.name] = entry.data;
    return names;
  }
  std::string failure() {
    auto read = zipfile::read(archive(), limits);
    // Returns a marker instead of an error text when the read succeeds, so a refused archive that
    // was accepted shows up as a readable mismatch in EXPECT_EQ.
    return read ? "(read)" : read.error();
  }

  testkit::TempDir temp;
};

TEST_F(ZipInterop, InfoZipArchivesRead) {
  const std::map<std::string, std::string> tree{{"QZRV41729DATA/PARAM.SFO", std::string(3000, 's')},
                                                {"QZRV41729DATA/sub/DATA.BIN", "data"}};
  // Recursive zip also stores directory entries, which the expected tree omits, so the reader must
  // skip them.
  make({"zip", "-q", "-r", archive().string(), "QZRV41729DATA"});  // folders and extra fields
  EXPECT_EQ(members(), tree);
  fs::remove(archive());
  // -0 stores members uncompressed, covering the stored path against the same tree.
  make({"zip", "-q", "-0", "-r", archive().string(), "QZRV41729DATA"});
  EXPECT_EQ(members(), tree);
  fs::remove(archive());
  // An archive comment moves the end-of-central-directory record away from the file's end, so the
  // reader must search for it.
  pipe("zip -q -r \"$1\" QZRV41729DATA && echo 'a comment' | zip -q -z \"$1\"");
  EXPECT_EQ(members(), tree);
  fs::remove(archive());
  // -fd makes zip add data descriptors even when writing to a seekable file.
  make({"zip", "-q", "-fd", "-r", archive().string(), "QZRV41729DATA"});
  EXPECT_EQ(members(), tree);
  fs::remove(archive());
  // Writing to stdout leaves zip unable to seek back, so sizes follow the data in descriptors.
  pipe("zip -q - QZRV41729DATA/PARAM.SFO | cat > \"$1\"");  // data descriptors
  EXPECT_EQ(members(), (std::map<std::string, std::string>{{"QZRV41729DATA/PARAM.SFO", std::string(3000, 's')}}));
  fs::remove(archive());
  // With data read from stdin its size is unknown up front; zip names such a member "-".
  pipe("cat QZRV41729DATA/sub/DATA.BIN | zip -q - - | cat > \"$1\"");  // ZIP64 local header
  EXPECT_EQ(members(), (std::map<std::string, std::string>{{"-", "data"}}));
}

TEST_F(ZipInterop, PythonZip64LocalHeaderReads) {
  make({"python3", tool, "make", "zip64", archive().string()});
  // The tool's zip64 case holds "sfo" repeated 100 times, 300 bytes, under one name.
  EXPECT_EQ(members(), (std::map<std::string, std::string>{{"QZRV41729DATA/PARAM.SFO", [] {
                                                              std::string sfo;
                                                              for (int i = 0; i < 100; ++i) sfo += "sfo";
                                                              return sfo;
                                                            }()}}));
}

TEST_F(ZipInterop, RefusedArchives) {
  const std::string path = archive().string();
  make({"zip", "-q", "-fz", "-r", path, "QZRV41729DATA"});
  // This refusal is reported against the archive path, while the others below name the offending
  // member.
  EXPECT_EQ(failure(), path + ": ZIP64 archives are not supported");
  fs::remove(archive());
  make({"zip", "-q", "-P", "secret", path, "QZRV41729DATA/sub/DATA.BIN"});
  EXPECT_EQ(failure(), "QZRV41729DATA/sub/DATA.BIN: encrypted archives are not supported");
  fs::remove(archive());
  make({"python3", tool, "make", "bzip2", path});
  // Methods 12 and 14 are the ZIP method codes for bzip2 and LZMA; the Python tool builds these
  // archives since the zip command here only writes deflate or stored data.
  EXPECT_EQ(failure(), "f.txt: compression method 12 is not supported");
  fs::remove(archive());
  make({"python3", tool, "make", "lzma", path});
  EXPECT_EQ(failure(), "f.txt: compression method 14 is not supported");
}

TEST_F(ZipInterop, StoredLinkReadsAsPlainFile) {
  fs::create_symlink("sub/DATA.BIN", dir() / "QZRV41729DATA/link");
  // -y stores the link itself, so the member's data is the link target text rather than the file
  // it points to.
  make({"zip", "-q", "-y", archive().string(), "QZRV41729DATA/link"});
  EXPECT_EQ(members(), (std::map<std::string, std::string>{{"QZRV41729DATA/link", "sub/DATA.BIN"}}));
}

TEST_F(ZipInterop, WrittenArchivesPassUnzipAndPython) {
  // Times are Unix seconds: 1709214331 is 2024-02-29 13:45:30 UTC, 0 lies before the DOS epoch and
  // is expected as 1980-01-01 00:00:00, and the last value lands in 2107, near the top of the DOS
  // date range.
  std::vector<zipfile::Entry> entries{{"QZRV41729DATA/PARAM.SFO", std::string(3000, 's'), 1709214331},
                                      {"QZRV41729DATA/sub/n\xC3\xA4me.bin", "12", 0},
                                      {"empty", "", 7274053230}};
  ASSERT_TRUE(zipfile::write(archive(), entries));
  auto tested = run({"unzip", "-t", archive().string()});
  EXPECT_EQ(tested.code, 0) << tested.out << tested.err;

  auto checked = run({"python3", tool, "check", archive().string()});
  ASSERT_EQ(checked.code, 0) << checked.err;
  auto report = platform::Json::parse(checked.out);
  EXPECT_TRUE(report["bad"].is_null());
  ASSERT_EQ(report["members"].size(), 3U);
  const std::vector<std::vector<int>> times{{2024, 2, 29, 13, 45, 30}, {1980, 1, 1, 0, 0, 0}, {2107, 7, 4, 10, 20, 30}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& member = report["members"][i];
    EXPECT_EQ(member["name"], entries[i].name);
    // 0x800 is the ZIP flag for UTF-8 names, needed for the non-ASCII second name; system 3 is
    // Unix, and 0x81A40000 puts mode 0100644, a regular file with rw-r--r--, in the high 16 bits.
    EXPECT_EQ(member["flags"], 0x800);
    EXPECT_EQ(member["system"], 3);
    EXPECT_EQ(member["attributes"], 0x81A40000U);
    EXPECT_EQ(member["date_time"].get<std::vector<int>>(), times[i]);
    // Only sizes are compared because the JSON data field need not be byte-identical for the
    // non-text content.
    EXPECT_EQ(member["data"].get<std::string>().size(), entries[i].data.size());
  }

  // The empty archive (unzip calls an archive without members an error).
  ASSERT_TRUE(zipfile::write(archive(), {}));
  checked = run({"python3", tool, "check", archive().string()});
  ASSERT_EQ(checked.code, 0) << checked.err;
  EXPECT_EQ(platform::Json::parse(checked.out)["members"].size(), 0U);
}

}  // namespace
