/*
 * Tests the tab-separated event log of a report folder: one header, then one line per event
 * holding the UTC text, the unix milliseconds, the size of game.log and a detail kept on one line.
 * It also checks the debug environment that points the game's dump outputs into a report folder.
 * Last, it checks the summary that info builds from the event log, captures.txt and dump folders,
 * and the fixed key order that to_json renders.
 */
#include "report/events.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "report/info.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

class EventLog : public testkit::SandboxTest {
 protected:
  void SetUp() override { fs::create_directories(dir); }
  // A report folder under the sandbox, created by SetUp for each test.
  fs::path dir = sandbox.root() / "reports/20250301-142611";
};

TEST_F(EventLog, HeaderOnceThenOneLinePerEvent) {
  ASSERT_TRUE(report::event(dir, 1740839171000, "2025-03-01 14:26:11", "start", "pid=42"));
  // A 5-byte game.log written between events shows up only in the third column of later lines;
  // before it exists the column is 0.
  testkit::write_text(dir / "game.log", "12345");
  // Tabs and line feeds in the detail become spaces while the carriage return stays, so each event
  // keeps to a single line.
  ASSERT_TRUE(report::event(dir, 1740839173000, "2025-03-01 14:26:13", "capture", "two\twords\nthird\r\nend"));
  ASSERT_TRUE(report::event(dir, 1740839175000, "2025-03-01 14:26:15", "tick", ""));
  EXPECT_EQ(testkit::read_text(dir / "events.tsv"),
            "# utc\tunix_ms\tlog_bytes\tevent\tdetail\n"
            "2025-03-01 14:26:11\t1740839171000\t0\tstart\tpid=42\n"
            "2025-03-01 14:26:13\t1740839173000\t5\tcapture\ttwo words third\r end\n"
            "2025-03-01 14:26:15\t1740839175000\t5\ttick\t\n");
  // The header is 37 bytes, which is exactly what capture_test's events() helper strips off.
  EXPECT_EQ(report::events_header.size(), 37u);
}

TEST_F(EventLog, UnwritableLogIsAMessageNotAHang) {
  // A FIFO with no reader must give an error message instead of blocking the writer.
  ASSERT_EQ(::mkfifo((dir / "events.tsv").c_str(), 0600), 0);
  EXPECT_EQ(report::event(dir, 1, "1970-01-01 00:00:00", "tick", ""),
            std::unexpected((dir / "events.tsv").string() + ": No such device or address"));
  // A missing folder is not created; the message names the log file's path.
  EXPECT_EQ(report::event(sandbox.root() / "missing", 1, "x", "tick", ""),
            std::unexpected((sandbox.root() / "missing/events.tsv").string() + ": No such file or directory"));
}

TEST_F(EventLog, DebugEnvironmentPointsIntoTheReport) {
  const fs::path odd = sandbox.root() / "r\xff";
  const auto env = report::env(odd);
  // Twenty name and value pairs in a fixed order, so the checks go by index.
  ASSERT_EQ(env.size(), 20u);
  // In the values, the invalid byte in the folder name is replaced by a fixed three-byte sequence
  // and the rest of the path is unchanged.
  const std::string odd_text = sandbox.root().string() + "/r\xEF\xBF\xBD";
  EXPECT_EQ(env[1], (std::pair<std::string, std::string>{"LANTERNIX_ENG_SHADER_DUMP", odd_text + "/shaders"}));
  EXPECT_EQ(env[2].second, odd_text + "/surf");
  EXPECT_EQ(env[3], (std::pair<std::string, std::string>{"LANTERNIX_METAL_SURF_DUMP_EVERY", "100000000"}));
  EXPECT_EQ(env[4], (std::pair<std::string, std::string>{"LANTERNIX_METAL_SURF_DUMP_MIN", "2000000000"}));
  // The trigger file is .dump-now, the file capture creates and the summary reports as pending.
  EXPECT_EQ(env[9], (std::pair<std::string, std::string>{"LANTERNIX_METAL_DUMP_TRIGGER", odd_text + "/.dump-now"}));
  EXPECT_EQ(env[10], (std::pair<std::string, std::string>{"LANTERNIX_METAL_FRAME_DUMP", odd_text + "/frame.ppm"}));
  EXPECT_EQ(env[11], (std::pair<std::string, std::string>{"LANTERNIX_METAL_FPS", "1"}));
  EXPECT_EQ(env[17], (std::pair<std::string, std::string>{"PS3_THREAD_DUMP", "60"}));
  EXPECT_EQ(env.front().first, "LANTERNIX_ENG_TEXLOG");
  EXPECT_EQ(env.back(), (std::pair<std::string, std::string>{"PS3_VERBOSE", "1"}));
}

// The summary's reading of the event log, captures and dump folders.
TEST_F(EventLog, SummaryReadsTheSession) {
  // With nothing in the folder, every optional field stays empty.
  auto empty = report::info(dir, false);
  EXPECT_FALSE(empty.debug);
  EXPECT_FALSE(empty.duration);
  EXPECT_FALSE(empty.exit);

  testkit::write_text(dir / "events.tsv", std::string(report::events_header));
  // With the header in place and live passed as true, both flags are set, yet a log with no events
  // gives no duration.
  auto header_only = report::info(dir, true);
  EXPECT_TRUE(header_only.debug);
  EXPECT_TRUE(header_only.live);
  EXPECT_FALSE(header_only.duration);

  // The start line ends in a carriage return and one time is not a number; neither stops the
  // reading.
  testkit::write_text(dir / "events.tsv", std::string(report::events_header) +
                                              "u\t1000\t0\tstart\tpid=1\r\n"
                                              "u\t3000\t0\ttick\t\n"
                                              "u\t3500\t0\texit\tcode=0\n"
                                              "u\t4000\t0\texit\n"
                                              "u\tlater\t0\tstop\t\n"
                                              "u\t6500\t0\tstop\t\n");
  auto session = report::info(dir, false);
  // 5.5 s is 6500 ms minus 1000 ms, from the start event to the last event.
  EXPECT_EQ(session.duration, 5.5);
  EXPECT_FALSE(session.exit);  // the last exit line has no detail
  EXPECT_TRUE(session.stopped);

  // No header here, and the lines are still read.
  testkit::write_text(dir / "events.tsv", "u\t5000\t0\tstart\t\nu\t4000\t0\texit\tsignal=11\n");
  session = report::info(dir, false);
  EXPECT_EQ(session.duration, 0.0);  // clock set back
  EXPECT_EQ(session.exit, "signal=11");
  EXPECT_FALSE(session.stopped);

  // Only lines beginning with lower-case "capture" count, so the capitalised one is left out while
  // the line ending in a carriage return counts.
  testkit::write_text(dir / "captures.txt", "capture 1 at x\nCapture 2 at y\ncapture 3\r\n");
  testkit::write_text(dir / ".dump-now", "");
  // A surf folder nested under another folder is not counted; the two surfaces are a.ppm and b.png
  // in the report's own surf.
  fs::create_directories(dir / "x/surf");
  fs::create_directories(dir / "surf");
  fs::create_directories(dir / "shaders");
  testkit::write_text(dir / "surf/a.ppm", "aa");
  testkit::write_text(dir / "surf/b.png", "b");
  testkit::write_text(dir / "x/surf/c.ppm", "c");
  testkit::write_text(dir / "shaders/v_vs.hlsl", "v");
  testkit::write_text(dir / "shaders/f_ps.hlsl", "f");
  testkit::write_text(dir / "game.log", "0123456789");
  testkit::write_text(dir / "crash.ips", "{}");
  // The zip sits beside the report folder and is named after its id.
  testkit::write_text(dir.parent_path() / ("quorvane2-report-" + dir.filename().string() + ".zip"), "zip!");
  auto filled = report::info(dir, false);
  EXPECT_EQ(filled.captures, 2u);
  EXPECT_TRUE(filled.pending);
  EXPECT_EQ(filled.surfaces, 2u);
  // The two shader files count as one here.
  EXPECT_EQ(filled.shaders, 1u);
  EXPECT_EQ(filled.log_bytes, 10u);
  EXPECT_TRUE(filled.crash_report);
  EXPECT_EQ(filled.zip_bytes, 4u);
  const auto json = report::to_json(filled);
  EXPECT_EQ(json["id"], "20250301-142611");
  EXPECT_EQ(json["zip"], (dir.parent_path() / "quorvane2-report-20250301-142611.zip").string());
  EXPECT_EQ(json["bytes"], filled.bytes);
  std::string keys;
  for (const auto& [key, value] : json.items()) keys += key + ",";
  // Keys come out in this fixed order, which is not alphabetical.
  EXPECT_EQ(keys,
            "dir,id,live,debug,captures,pending,surfaces,shaders,bytes,logBytes,duration,exit,stopped,crashReport,zip,"
            "zipBytes,triage,");
}

TEST_F(EventLog, SummaryOfHostileFilesTakesEmptyValues) {
  // A FIFO, a link to an endless device and a directory where a file is expected must all yield
  // empty values rather than hang or fail.
  ASSERT_EQ(::mkfifo((dir / "events.tsv").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "captures.txt");
  fs::create_directory(dir / "crash.ips");
  auto info = report::info(dir, false);
  EXPECT_FALSE(info.debug);
  EXPECT_EQ(info.captures, 0u);
  EXPECT_FALSE(info.crash_report);
}

}  // namespace
