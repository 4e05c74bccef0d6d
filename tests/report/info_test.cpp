/*
 * Tests the report summary code: summarize_events over tab-separated event logs, info's counts and
 * sizes for one report folder, to_json's field names, and parse_triage and read_triage reading
 * triage.json. The ReportInfo fixture writes files into a sandboxed report folder, and each test
 * then calls info or read_triage on that folder. to_json takes the id from the folder's last path
 * part and finds the archive next to the folder. Triage staleness is judged by comparing
 * game.log's modified time with triage.json's.
 */
#include "report/info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_time.h"
#include "platform/json.h"
#include "report/events.h"
#include "report/triage.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;

// One log with the duration in seconds, exit detail and stopped flag that summarize_events should
// give for it; what labels each failure message.
struct EventCase {
  const char* what;
  std::string log;
  std::optional<double> duration;
  std::optional<std::string> exit;
  bool stopped;
};

// Builds one event line of time text, milliseconds, a 0 field, the kind and an optional detail,
// joined by tabs and ending in a newline, e.g. line(t, "exit", "code=0") ends in
// "\t0\texit\tcode=0\n".
std::string line(std::uint64_t ms, std::string_view kind, std::optional<std::string_view> detail = {}) {
  std::string text = "2025-03-01 14:26:07\t" + std::to_string(ms) + "\t0\t" + std::string(kind);
  if (detail) text += "\t" + std::string(*detail);
  return text + "\n";
}

// Base time in milliseconds; cases add offsets to it, so t + 5500 after a start at t reads as a
// duration of 5.5.
constexpr std::uint64_t t = 1740839167000;

TEST(ReportEvents, SummariesOfEventLogs) {
  const std::string header(report::events_header);
  // As the cases expect, the last start counts (0.4 to 0.9 s gives 0.5), a time before the start
  // gives 0.0, a field such as "+<ms>" still counts as the last time, an exit without detail
  // clears the exit, a stop line sets stopped, and with no start there is no duration.
  const EventCase cases[] = {
      {"header only", header, std::nullopt, std::nullopt, false},
      {"start, tick, exit", header + line(t, "start") + line(t + 2000, "tick") + line(t + 5500, "exit", "code=0"), 5.5,
       "code=0", false},
      {"an exit without detail sets it back to null",
       header + line(t, "start") + line(t + 1, "exit", "signal=9") + line(t + 2, "exit"), 0.002, std::nullopt, false},
      {"a later exit with detail", header + line(t, "exit") + line(t + 1, "exit", "unknown"), std::nullopt, "unknown",
       false},
      {"a bad time is ignored, also as last",
       header + line(t, "start") + line(t + 1000, "stop") + "x\t17408391690000x\t0\ttick\n", 1.0, std::nullopt, true},
      {"start after the last line", header + line(t, "tick") + line(t + 10, "start"), 0.0, std::nullopt, false},
      {"clock set back", header + line(t, "start") + line(t - 5000, "tick"), 0.0, std::nullopt, false},
      {"two or three fields count for the last time",
       header + line(t, "start") + "a\t+" + std::to_string(t + 750) + "\n", 0.75, std::nullopt, false},
      {"CRLF lines and a later start",
       header + "u\t" + std::to_string(t) + "\t0\tstart\r\nu\t" + std::to_string(t + 400) + "\t0\tstart\r\nu\t" +
           std::to_string(t + 900) + "\t0\texit\tcode=139\r\n",
       0.5, "code=139", false},
  };
  // Every case is checked on all three fields, so one bad field does not hide the others.
  for (const auto& c : cases) {
    const auto summary = report::summarize_events(c.log);
    EXPECT_EQ(summary.duration, c.duration) << c.what;
    EXPECT_EQ(summary.exit, c.exit) << c.what;
    EXPECT_EQ(summary.stopped, c.stopped) << c.what;
  }
}

class ReportInfo : public testkit::SandboxTest {
 protected:
  // Creates parent folders first, so nested paths such as x/surf/c.ppm can be written directly.
  void write(const fs::path& relative, std::string_view text) {
    fs::create_directories((dir / relative).parent_path());
    testkit::write_text(dir / relative, text);
  }

  // The folder name is id-shaped because to_json reports it as "id".
  fs::path dir = sandbox.root() / "reports/20250301-142611";
};

TEST_F(ReportInfo, CountsFilesOfTheReport) {
  write("surf/a.ppm", "1");
  write("surf/b.png", "22");
  write("x/surf/c.ppm", "333");
  write("shaders/v_vs.hlsl", "4444");
  write("shaders/f_ps.hlsl", "55555");
  write("captures.txt", "capture 1 frame 3\nCapture 2\ncapture\n");
  write("game.log", "log\n");
  write("crash.ips", "{}");
  write(".dump-now", "");
  // The link to surf must not be followed, or its three files would add to the counts and the
  // bytes.
  fs::create_directory_symlink(dir / "surf", dir / "linked");

  // The second argument shows up as "live" in the JSON.
  const auto summary = report::info(dir, true);
  EXPECT_EQ(summary.surfaces, 2u);
  EXPECT_EQ(summary.shaders, 1u);
  EXPECT_EQ(summary.captures, 1u);
  EXPECT_TRUE(summary.pending);
  // Sums the regular files: captures.txt is 18 + 10 + 8 = 36 bytes and .dump-now is 0, and the
  // linked folder adds nothing.
  EXPECT_EQ(summary.bytes, 1u + 2 + 3 + 4 + 5 + 36 + 4 + 2);
  EXPECT_EQ(summary.log_bytes, 4u);
  EXPECT_TRUE(summary.crash_report);
  EXPECT_FALSE(summary.debug);
  EXPECT_FALSE(summary.duration);
  EXPECT_FALSE(summary.triage);

  const Json json = report::to_json(summary);
  EXPECT_EQ(json["crashReport"], true);
  EXPECT_EQ(json["triage"], nullptr);
  EXPECT_EQ(json["id"], "20250301-142611");
  EXPECT_EQ(json["live"], true);
}

// A folder with the crash report's name does not count as a crash report.
TEST_F(ReportInfo, CrashReportMustBeARegularFile) {
  fs::create_directories(dir / "crash.ips");
  EXPECT_FALSE(report::info(dir, false).crash_report);
  EXPECT_EQ(report::to_json(report::info(dir, false))["crashReport"], false);
}

TEST_F(ReportInfo, ArchiveAndTriageJoinTheSummary) {
  write("events.tsv", std::string(report::events_header) + line(t, "start") + line(t + 3000, "stop"));
  write("triage.json", R"({"summary":{"errors":1}})");
  testkit::write_text(dir.parent_path() / "quorvane2-report-20250301-142611.zip", "zipped");
  const Json json = report::to_json(report::info(dir, false));
  EXPECT_EQ(json["debug"], true);
  EXPECT_EQ(json["duration"], 3.0);
  EXPECT_EQ(json["stopped"], true);
  EXPECT_EQ(json["zip"], (dir.parent_path() / "quorvane2-report-20250301-142611.zip").string());
  EXPECT_EQ(json["zipBytes"], 6);
  EXPECT_EQ(json["triage"]["errors"], 1);
  EXPECT_EQ(json["triage"]["md"], (dir / "triage.md").string());
}

// Text that does not parse, trailing text and invalid UTF-8 give nothing, and a non-object root
// gives a default Triage.
TEST(ReportTriage, ReadsTriageJson) {
  EXPECT_FALSE(report::parse_triage("{not json"));
  EXPECT_FALSE(report::parse_triage("{} trailing"));
  EXPECT_FALSE(report::parse_triage("\"\xff\""));

  const auto empty = report::parse_triage("[]");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, report::Triage{});

  const auto read = report::parse_triage(R"({
    "summary": {"errors": 3.0, "warnings": -1, "expected": 7, "captures": "2",
                "categories": {"gpu": {"errors": 2}, "audio": {"warnings": 2}, "io": {"errors": 0},
                               "cpu": {"errors": 5, "warnings": 1}, "odd": 4}},
    "top": [{"category": "gpu", "severity": "error", "title": "stall", "count": 4, "first": 12, "last": 15.5},
            "not an object",
            {"category": 1, "title": null, "count": 2.5, "first": "3"}],
    "extra": true})");
  // The counts below are kept only for non-negative integers: 3.0, -1 and "2" all read as 0.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->errors, 0u);
  EXPECT_EQ(read->warnings, 0u);
  EXPECT_EQ(read->expected, 7u);
  EXPECT_EQ(read->captures, 0u);
  using Pairs = std::vector<std::pair<std::string, std::uint64_t>>;
  // Categories sum errors and warnings and drop zero totals and non-objects. They are ordered by
  // total, largest first, and ties are ordered by name.
  EXPECT_EQ(read->categories, (Pairs{{"cpu", 6}, {"audio", 2}, {"gpu", 2}}));
  // Entries of the wrong type keep their place in top as default Issues; the integer 12 is read as
  // 12.0.
  ASSERT_EQ(read->top.size(), 3u);
  EXPECT_EQ(read->top[0], (report::Issue{"gpu", "error", "stall", 4, 12.0, 15.5}));
  EXPECT_EQ(read->top[1], report::Issue{});
  EXPECT_EQ(read->top[2], report::Issue{});

  // Unset first and last are written as null; stale and md stay at their defaults when
  // parse_triage alone is used.
  const Json json = report::to_json(*read);
  EXPECT_EQ(json.dump(),
            R"({"errors":0,"warnings":0,"expected":7,"captures":0,"stale":false,"md":"",)"
            R"("top":[{"category":"gpu","severity":"error","title":"stall","count":4,"first":12.0,"last":15.5},)"
            R"({"category":"","severity":"","title":"","count":0,"first":null,"last":null},)"
            R"({"category":"","severity":"","title":"","count":0,"first":null,"last":null}],)"
            R"("categories":[["cpu",6],["audio",2],["gpu",2]]})");
}

// read_triage also sets md to triage.md in the folder and compares modified times. A game.log even
// one unit newer marks the triage stale, an equal time does not, and a triage.json that does not
// parse gives nothing.
TEST_F(ReportInfo, TriageIsStaleWhenTheLogChangedAfterIt) {
  write("triage.json", "[]");
  auto triage = report::read_triage(dir);
  ASSERT_TRUE(triage);
  EXPECT_FALSE(triage->stale);  // no game.log
  EXPECT_EQ(triage->md, (dir / "triage.md").string());

  write("game.log", "log");
  ASSERT_TRUE(platform::set_modified(dir / "triage.json", {1700000000, 5}));
  ASSERT_TRUE(platform::set_modified(dir / "game.log", {1700000000, 6}));
  EXPECT_TRUE(report::read_triage(dir)->stale);
  ASSERT_TRUE(platform::set_modified(dir / "game.log", {1700000000, 5}));
  EXPECT_FALSE(report::read_triage(dir)->stale);

  write("triage.json", "{");
  EXPECT_FALSE(report::read_triage(dir));
}

}  // namespace
