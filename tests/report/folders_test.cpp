/*
 * Tests how report folders are named, found and walked. create adds a numbered suffix when a name
 * is taken, list and latest give real folders newest first by byte order, by_id accepts only plain
 * names of existing folders, and files collects regular files without following links. The last
 * test checks report_dir, which picks the live session's folder, a folder named by id, or the
 * newest folder on disk, and marks the result live only for the running session.
 */
#include "report/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/text.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

class ReportFolders : public testkit::SandboxTest {
 protected:
  // report_dir, given only the app state, finds its folders here too.
  fs::path reports() const { return sandbox.data_root() / "reports"; }

  // Returns folder names only, so expectations do not depend on the sandbox path.
  std::vector<std::string> listed(std::size_t limit = 40) {
    std::vector<std::string> names;
    for (const auto& dir : report::list(reports(), limit)) names.push_back(dir.filename().string());
    return names;
  }
};

TEST_F(ReportFolders, StartsInTheSameSecondGetSuffixes) {
  // The bare stamp first, then -2 and -3 for later starts in the same second.
  for (const char* expected : {"20250301-142611", "20250301-142611-2", "20250301-142611-3"}) {
    auto made = report::create(reports(), "20250301-142611");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, reports() / expected);
    for (const char* sub : {"surf", "shaders", "shots"}) EXPECT_TRUE(fs::is_directory(*made / sub)) << sub;
  }
}

TEST_F(ReportFolders, CreateFailureNamesTheFolder) {
  fs::create_directories(reports().parent_path());
  testkit::write_text(reports(), "a file where the reports go");
  // A file at the reports path makes create fail with that path and the system error.
  EXPECT_EQ(report::create(reports(), "20250301-142611").error(), reports().string() + ": Not a directory");

  fs::remove(reports());
  fs::create_directories(reports() / "20250301-142611-2");
  // A dangling link is something at the name too.
  fs::create_symlink("nowhere", reports() / "20250301-142611");
  testkit::write_text(reports() / "20250301-142611-3", "a file");
  // A folder, a dangling link and a plain file each take up a name, so the first free suffix is
  // -4.
  EXPECT_EQ(report::create(reports(), "20250301-142611"), reports() / "20250301-142611-4");
}

TEST_F(ReportFolders, ListsReportsNewestFirstByteWise) {
  EXPECT_TRUE(report::list(reports(), 40).empty());
  EXPECT_FALSE(report::latest(reports()));
  for (const char* name : {"20250301-142611", "20250301-142611-2", "20250301-142611-9", "20250301-142611-10", "9",
                           "20240101-000000", "abc"}) {
    fs::create_directories(reports() / name);
  }
  testkit::write_text(reports() / "20991231-235959", "a file, not a report");
  testkit::write_text(reports() / "quorvane2-report-9.zip", "zip");
  // Links to folders are not reports, wherever they point.
  fs::create_directory_symlink(reports() / "9", reports() / "8-link");
  fs::create_directory_symlink(sandbox.home(), reports() / "99-home");

  // Names compare byte by byte, newest first: "9" sorts above "2", "-9" above "-2" above "-10",
  // and the bare stamp comes last of its group because it is a prefix. Plain files, the zip, both
  // links and "abc" are left out.
  EXPECT_EQ(listed(), (std::vector<std::string>{"9", "20250301-142611-9", "20250301-142611-2", "20250301-142611-10",
                                                "20250301-142611", "20240101-000000"}));
  // The limit cuts the sorted list to its first entries.
  EXPECT_EQ(listed(2), (std::vector<std::string>{"9", "20250301-142611-9"}));
  // latest is the head of that same order.
  EXPECT_EQ(report::latest(reports()), reports() / "9");
}

TEST_F(ReportFolders, ByIdTakesOnlyPlainNamesOfFolders) {
  fs::create_directories(reports() / "20250301-142611");
  fs::create_directories(reports() / "a.b");
  testkit::write_text(reports() / "file_1", "x");
  fs::create_directory_symlink(reports() / "20250301-142611", reports() / "20250301-142612");
  EXPECT_EQ(report::by_id(reports(), "20250301-142611"), reports() / "20250301-142611");
  // Each of these is refused: empty, a path part, a space, a dot (even though a.b exists as a
  // folder), a file, a missing name, quote and line feed, and a link to a real report.
  for (const std::string id : {"", "../x", "a b", "a.b", "file_1", "missing", "x\"y\n", "20250301-142612"}) {
    auto found = report::by_id(reports(), id);
    ASSERT_FALSE(found) << id;
    EXPECT_EQ(found.error(), "no report " + core::quoted(id));
  }
  // quoted escapes both the quote and the line feed.
  EXPECT_EQ(report::by_id(reports(), "x\"y\n").error(), "no report \"x\\\"y\\n\"");
}

TEST_F(ReportFolders, FilesAtEveryDepthWithoutLinks) {
  const auto dir = reports() / "r";
  fs::create_directories(dir / "surf/deep/er");
  testkit::write_text(dir / "game.log", "log");
  testkit::write_text(dir / "surf/a.ppm", "a");
  testkit::write_text(dir / "surf/deep/er/b.ppm", "b");
  fs::create_symlink(dir / "game.log", dir / "link.log");
  fs::create_directory_symlink(dir / "surf", dir / "surf-link");
  // Files at every depth in this order; the link to a file and the link to a folder are both
  // skipped.
  EXPECT_EQ(report::files(dir),
            (std::vector<fs::path>{dir / "game.log", dir / "surf/a.ppm", dir / "surf/deep/er/b.ppm"}));
  // A report folder that is itself a link has no files to give.
  fs::create_directory_symlink(dir, reports() / "r-link");
  EXPECT_EQ(report::files(reports() / "r-link"), std::vector<fs::path>{});
  // The zip path is a sibling of the folder and is named after it.
  EXPECT_EQ(report::zip_path(dir), reports() / "quorvane2-report-r.zip");
}

TEST_F(ReportFolders, WhichReportARequestMeans) {
  core::AppState state;
  // A fresh state has no current report, and with no folders on disk the request fails.
  EXPECT_FALSE(report::current_report(state));
  EXPECT_EQ(report::report_dir(state, std::nullopt),
            std::unexpected(std::string("no report yet: start the game in debug mode first")));

  // After a restart: the newest folder on disk, not live.
  fs::create_directories(reports() / "20250301-000000");
  fs::create_directories(reports() / "20250302-000000");
  auto restarted = report::report_dir(state, std::nullopt);
  ASSERT_TRUE(restarted);
  EXPECT_EQ(restarted->dir, reports() / "20250302-000000");
  EXPECT_FALSE(restarted->live);

  // The live session's folder, also when it is not the newest.
  state.session.set(core::Session{reports() / "20250301-000000", true});
  // An id naming the session's folder is live and any other id is not, while no id means the
  // session's folder even though it is not the newest.
  EXPECT_TRUE(report::report_dir(state, "20250301-000000")->live);
  EXPECT_FALSE(report::report_dir(state, "20250302-000000")->live);
  EXPECT_EQ(report::report_dir(state, std::nullopt)->dir, reports() / "20250301-000000");

  state.session.set(core::Session{reports() / "20250301-000000", false});
  // A session whose flag is false leaves its folder not live.
  EXPECT_FALSE(report::report_dir(state, "20250301-000000")->live);
  // An unknown id gives the error with the quoted name.
  EXPECT_EQ(report::report_dir(state, "nope"), std::unexpected(std::string("no report \"nope\"")));
}

}  // namespace
