/*
 * Tests how a capture is recorded in a report folder: it creates the dump trigger, copies the last
 * whole frame into shots, appends a numbered line to captures.txt and a capture line to the event
 * log. The tests also check three more things: the frame number read from the tail of game.log,
 * when a live capture is refused, and which crash report is chosen by name and modification time.
 * Each test works in a fresh report folder made by SetUp under the sandbox.
 */
#include "report/capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/app_state.h"
#include "platform/file_time.h"
#include "platform/folders.h"
#include "report/events.h"
#include "report/folders.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

class Capture : public testkit::SandboxTest {
 protected:
  void SetUp() override {
    // The fixed stamp names the folder, and create also makes the shots subfolder that the frame
    // copy below writes into.
    auto made = report::create(sandbox.root() / "reports", "20250301-142611");
    ASSERT_TRUE(made);
    dir = *made;
  }

  // Every capture here passes one fixed UTC text and its unix-millisecond value, so the written
  // lines can be compared byte for byte.
  std::expected<std::uint32_t, std::string> capture() {
    return report::capture(dir, "2025-03-01 14:26:07", 1740839167000);
  }

  /// The event lines after the header.
  std::string events() { return testkit::read_text(dir / "events.tsv").substr(report::events_header.size()); }

  // Set by SetUp; if create failed, the ASSERT there ends the test before the body runs.
  fs::path dir;
};

TEST_F(Capture, FirstCaptureKeepsTheLastWholeFrame) {
  testkit::write_text(dir / "frame.ppm", "P6 frame one");
  // Only the last mark in the log counts: frame 7 is passed over for 1842, and text after the
  // marked line does not disturb the read.
  testkit::write_text(dir / "game.log", "[x] captured frame 7 ok\n[x] captured frame 1842 done\nmore\n");
  // With no captures.txt yet, the first capture is number 1.
  EXPECT_EQ(capture(), 1u);
  EXPECT_TRUE(fs::exists(dir / ".dump-now"));
  EXPECT_EQ(testkit::read_text(dir / "shots/shot1.ppm"), "P6 frame one");
  EXPECT_EQ(testkit::read_text(dir / "captures.txt"),
            "capture 1 at 2025-03-01 14:26:07 UTC (last whole frame: shots/shot1.png, frame ~1842)\n");
  // The third column is the size of game.log at the moment of capture.
  EXPECT_EQ(events(), "2025-03-01 14:26:07\t1740839167000\t" + std::to_string(fs::file_size(dir / "game.log")) +
                          "\tcapture\tn=1 frame=1842 shot=shots/shot1.png\n");

  // Numbered from the lines on disk; before the game dumped a frame there is no shot.
  fs::remove(dir / "frame.ppm");
  fs::remove(dir / "game.log");
  // The number is one past the capture lines already in captures.txt, so a hand-added second line
  // makes the next capture number 3 even though only one was taken.
  testkit::write_text(dir / "captures.txt", testkit::read_text(dir / "captures.txt") + "capture 2 at earlier\n");
  EXPECT_EQ(capture(), 3u);
  // With no frame.ppm nothing is copied, and both records show '-' for the shot.
  EXPECT_FALSE(fs::exists(dir / "shots/shot3.ppm"));
  EXPECT_TRUE(testkit::read_text(dir / "captures.txt")
                  .ends_with("capture 3 at 2025-03-01 14:26:07 UTC (last whole frame: -)\n"));
  EXPECT_TRUE(events().ends_with("\tcapture\tn=3 shot=-\n"));
}

TEST_F(Capture, FrameNumberFromTheLogsLastMark) {
  const std::string mark = "] captured frame ";
  struct Case {
    std::string log;
    std::optional<std::uint64_t> frame;
  };
  // In these cases a number is read when a space or the end of the text follows it, but not when a
  // line break does. A leading plus is accepted and a minus is not. A mark further back than the
  // last 512 KiB is never seen, and invalid bytes earlier in the text do no harm.
  const Case cases[] = {
      {"a" + mark + "1842 more text", 1842},
      {"a" + mark + "12 x\nb" + mark + "13\nnext line", std::nullopt},  // a line break right after the last number
      {"a" + mark + "+77", 77},                                         // the very end of the text
      {"a" + mark + "-1 x", std::nullopt},
      {mark + "5 " + std::string(600 * 1024, 'x'), std::nullopt},  // only before the last 512 KiB
      {"no mark at all", std::nullopt},
      {"bad \xff bytes" + mark + "9 x", 9},
  };
  for (const auto& c : cases) {
    testkit::write_text(dir / "game.log", c.log);
    EXPECT_EQ(report::last_captured_frame(dir), c.frame) << c.log.substr(0, 60);
  }
  fs::remove(dir / "game.log");
  // A FIFO in place of the log must give no frame rather than block on a read with no writer.
  ASSERT_EQ(::mkfifo((dir / "game.log").c_str(), 0600), 0);
  EXPECT_FALSE(report::last_captured_frame(dir));
}

TEST_F(Capture, FailuresAnswerTheirMessage) {
  // A missing report folder fails with its path and the system's error text.
  EXPECT_EQ(report::capture(sandbox.root() / "missing", "t", 1),
            std::unexpected((sandbox.root() / "missing").string() + ": No such file or directory"));
  fs::create_directory(dir / "captures.txt");
  // A directory at captures.txt fails, and this message carries no path prefix.
  EXPECT_EQ(capture(), std::unexpected(std::string("Is a directory")));
  fs::remove(dir / "captures.txt");
  fs::create_directory(dir / "events.tsv");
  // A directory at events.tsv fails after the capture line was written, and that line stays; it is
  // number 1 because the failed attempt above left nothing in the file.
  EXPECT_EQ(capture(), std::unexpected((dir / "events.tsv").string() + ": Is a directory"));
  EXPECT_EQ(testkit::read_text(dir / "captures.txt"), "capture 1 at 2025-03-01 14:26:07 UTC (last whole frame: -)\n");
}

TEST_F(Capture, LiveCaptureNeedsARunningDebugGame) {
  core::AppState state;
  const std::string refusal = "the game was not started in debug mode";
  // A fresh state has no session and no game process.
  EXPECT_EQ(report::capture_live(state), std::unexpected(refusal));
  // A session, its true flag and a game pid must all be present; a session alone, or a pid with
  // the flag false, gets the same refusal.
  state.session.set(core::Session{dir, true});
  EXPECT_EQ(report::capture_live(state), std::unexpected(refusal));  // no game runs
  state.game_pid.set(4242);
  state.session.set(core::Session{dir, false});
  EXPECT_EQ(report::capture_live(state), std::unexpected(refusal));  // the session ended

  state.session.set(core::Session{dir, true});
  auto summary = report::capture_live(state);
  ASSERT_TRUE(summary) << summary.error();
  // The summary shows capture 1, the dump trigger still pending, and the session as live and
  // debug.
  EXPECT_EQ((*summary)["captures"], 1);
  EXPECT_EQ((*summary)["pending"], true);
  EXPECT_EQ((*summary)["live"], true);
  EXPECT_EQ((*summary)["debug"], true);
}

TEST_F(Capture, CrashReportIsTheNewestMatchSinceTheStart) {
  const auto folder = sandbox.root() / "DiagnosticReports";
  fs::create_directories(folder);
  // Start time in whole seconds; each placed file's modification time is set relative to it.
  const std::uint64_t start = 1740839000;
  auto place = [&](const std::string& name, std::int64_t modified) {
    testkit::write_text(folder / name, "{}");
    ASSERT_TRUE(platform::set_modified(folder / name, platform::FileTime{modified, 0}));
  };
  EXPECT_FALSE(report::find_crash_report(folder, "Quorvane2Recomp", start));
  // Each of the next files breaks a rule: one is older than the start, one has another name, one
  // has no dash after the name and a .txt extension, and one differs only in letter case.
  place("Quorvane2Recomp-2025-03-01-120000.ips", start - 1);
  place("Other-2025-03-01-142611.ips", start + 50);
  place("Quorvane2Recomp.txt", start + 50);
  place("quorvane2recomp-2025-03-01-142611.ips", start + 50);
  EXPECT_FALSE(report::find_crash_report(folder, "Quorvane2Recomp", start));

  place("Quorvane2Recomp-2025-03-01-142600.crash", start);  // a time equal to the start counts
  EXPECT_EQ(report::find_crash_report(folder, "Quorvane2Recomp", start),
            folder / "Quorvane2Recomp-2025-03-01-142600.crash");
  // A newer match replaces the older one.
  place("Quorvane2Recomp-2025-03-01-142611.ips", start + 10);
  EXPECT_EQ(report::find_crash_report(folder, "Quorvane2Recomp", start),
            folder / "Quorvane2Recomp-2025-03-01-142611.ips");
  // A missing folder yields no report rather than an error.
  EXPECT_FALSE(report::find_crash_report(sandbox.root() / "none", "Quorvane2Recomp", start));

  // Equal times: the one met first in the folder's order.
  place("Quorvane2Recomp-b.ips", start + 10);
  place("Quorvane2Recomp-c.ips", start + 10);
  // The expected tie winner comes from walking the same listing and skipping the two older
  // matches, so the test holds whatever order the file system lists entries in.
  std::optional<std::string> first;
  const auto entries = platform::list_folder(folder);
  ASSERT_TRUE(entries);
  for (const auto& entry : *entries) {
    if (!first && entry.name.starts_with("Quorvane2Recomp-") && entry.name != "Quorvane2Recomp-2025-03-01-120000.ips" &&
        entry.name != "Quorvane2Recomp-2025-03-01-142600.crash") {
      first = entry.name;
    }
  }
  ASSERT_TRUE(first);
  EXPECT_EQ(report::find_crash_report(folder, "Quorvane2Recomp", start), folder / *first);
}

}  // namespace
