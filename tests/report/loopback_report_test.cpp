// The report commands through the launcher's command table and the loopback
// host: listing, triage and packing, read back by Python's zipfile and unzip.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <utility>

#include "platform/json.h"
#include "report/events.h"
#include "report/folders.h"
#include "loopback_app.h"
#include "scoped_deadlines.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;

class LoopbackReports : public testkit::LoopbackAppTest {
 protected:
  void SetUp() override {
    LoopbackAppTest::SetUp();
    sandbox.set_env("QUORVANE2_REPO", (sandbox.root() / "repo").string());
    sandbox.set_env("FAKE_CLT_DIR", sandbox.root().string());
    // Debian's python3, not a version manager's shims that may sit earlier on PATH.
    sandbox.set_env("PATH", sandbox.fakes().string() + ":/usr/bin:/bin");
  }

  fs::path report(const std::string& id) const { return sandbox.data_root() / "reports" / id; }

  void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    testkit::write_text(file, text);
  }

  void triage_script(std::string_view python) {
    write(sandbox.root() / "repo/quorvane2-lle/tools/log_triage.py", python);
  }

  fs::path prepared(const std::string& id) {
    const fs::path dir = report(id);
    write(dir / "events.tsv", std::string(report::events_header) + "u\t1000\t0\tstart\nu\t3500\t0\texit\tcode=0\n");
    write(dir / "game.log", "loading " + sandbox.home().string() + "/game/USRDIR\n\xff bad byte\n");
    write(dir / "surf/a.ppm", std::string("P6 2 1 255\n") + "\x01\x02\x03\x04\x05\x06");
    write(dir / "shots/.dump-now", "kept");
    write(dir / ".dump-now", "");
    write(dir / "old.zip", "left out");
    write(dir / "x.partial", "left out");
    return dir;
  }
};

TEST_F(LoopbackReports, ListsReportsNewestFirst) {
  auto [status, body] = invoke("report_list");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "[]");
  fs::create_directories(report("20250301-142611"));
  prepared("20250302-080000");
  std::tie(status, body) = invoke("report_list");
  ASSERT_EQ(status, 200) << body;
  const Json list = Json::parse(body);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "20250302-080000");
  EXPECT_EQ(list[0]["duration"], 2.5);
  EXPECT_EQ(list[0]["surfaces"], 1);
  EXPECT_EQ(list[0]["live"], false);
  EXPECT_EQ(list[1]["id"], "20250301-142611");
  EXPECT_EQ(list[1]["debug"], false);

  // Only the live session's folder is live.
  launcher.state.session.set(core::Session{report("20250301-142611"), true});
  std::tie(status, body) = invoke("report_list");
  ASSERT_EQ(status, 200) << body;
  EXPECT_EQ(Json::parse(body)[0]["live"], false);
  EXPECT_EQ(Json::parse(body)[1]["live"], true);
}

TEST_F(LoopbackReports, TriageAnswersTheNewSummaryOrItsMessage) {
  prepared("20250302-080000");
  EXPECT_EQ(invoke("report_triage", {{"id", "20250302-080000"}}),
            std::pair(400, std::string("log_triage.py not found (rebuild or update the app)")));
  EXPECT_EQ(invoke("report_triage", {{"id", "nope"}}), std::pair(400, std::string("no report \"nope\"")));
  EXPECT_EQ(invoke("report_triage").first, 400);  // the id is required

  triage_script(R"(import sys, pathlib
pathlib.Path(sys.argv[1], "triage.json").write_text('{"summary":{"errors":1,"categories":{"gpu":{"errors":1}}}}')
)");
  auto [status, body] = invoke("report_triage", {{"id", "20250302-080000"}});
  ASSERT_EQ(status, 200) << body;
  const Json answer = Json::parse(body);
  EXPECT_EQ(answer["triage"]["errors"], 1);
  EXPECT_EQ(answer["triage"]["categories"], Json::parse(R"([["gpu",1]])"));
  EXPECT_EQ(answer["triage"]["md"], (report("20250302-080000") / "triage.md").string());

  triage_script("import sys\nsys.stderr.write('reading log\\nno game.log here\\n')\nsys.exit(2)");
  EXPECT_EQ(invoke("report_triage", {{"id", "20250302-080000"}}),
            std::pair(400, std::string("log_triage.py: no game.log here")));
}

// What the triage writes on its streams is not used but for the last error
// line of a failed run: no amount of it fails a run that ends well, and a
// failed run answers its last line however much came before it, cut to 4 KiB
// at a character's start.
TEST_F(LoopbackReports, TriageTakesAnyAmountOfOutput) {
  const fs::path dir = prepared("20250302-080000");
  const std::string writes_result =
      "import sys, pathlib\npathlib.Path(sys.argv[1], 'triage.json').write_text('{\"summary\":{\"errors\":5}}')\n";
  struct Case {
    const char* what;
    std::string python;
    std::pair<int, std::string> refusal;  // {200, ""} for a summary
  };
  std::string accents_in_4_kib;  // after an x: 4 KiB ends inside the next one
  for (int i = 0; i < 2047; ++i) accents_in_4_kib += "\u00e9";
  const Case cases[] = {
      {"1.5 MiB on standard output", writes_result + "sys.stdout.write('x' * 1572864)\n", {200, ""}},
      {"1.5 MiB on standard error", writes_result + "sys.stderr.write('x' * 1572864)\n", {200, ""}},
      {"1.5 MiB on each, then a failure",
       "import sys\nsys.stdout.write('x' * 1572864)\nsys.stderr.write('y' * 1572864 + '\\nthe last line\\n')\n"
       "sys.exit(2)\n",
       {400, "log_triage.py: the last line"}},
      {"a failure line of 600 kB",
       "import sys\nsys.stderr.buffer.write(b'x' + '\u00e9'.encode() * 300000)\nsys.exit(2)\n",
       {400, "log_triage.py: x" + accents_in_4_kib + "\u2026"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "triage.json");
    triage_script(c.python);
    auto [status, body] = invoke("report_triage", {{"id", "20250302-080000"}});
    if (c.refusal.first == 200) {
      ASSERT_EQ(status, 200) << body;
      EXPECT_EQ(Json::parse(body)["triage"]["errors"], 5);
    } else {
      EXPECT_EQ(std::pair(status, body), c.refusal);
    }
  }
}

// A triage that never ends is ended at its deadline with its process group (a
// helper it started included), also when it left that group, and says so.
TEST_F(LoopbackReports, AHungTriageIsEndedAtItsDeadline) {
  testkit::ScopedDeadlines deadlines({.triage = std::chrono::seconds(2)});
  prepared("20250302-080000");
  const std::string starts_helper =
      "import os, subprocess, sys, time\n"
      "subprocess.Popen([sys.executable, '-c', 'import time; time.sleep(300)', __file__])\n";
  const std::pair<const char*, std::string> cases[] = {
      {"silent, with a helper", starts_helper + "time.sleep(300)\n"},
      {"gone to the launcher's group, its helper left in its own",
       starts_helper + "os.setpgid(0, os.getpgid(os.getppid()))\ntime.sleep(300)\n"},
  };
  for (const auto& [what, python] : cases) {
    SCOPED_TRACE(what);
    triage_script(python);
    const std::string script = fs::canonical(sandbox.root() / "repo/quorvane2-lle/tools/log_triage.py").string();
    auto triage = std::async(std::launch::async, [&] { return invoke("report_triage", {{"id", "20250302-080000"}}); });
    // Far beyond the deadline; a command that waits for the script is let go by killing it.
    const bool answered = triage.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!answered) testkit::kill_processes_naming(script);
    ASSERT_TRUE(answered) << "report_triage waited for the script";
    EXPECT_EQ(triage.get(), std::pair(400, std::string("log_triage.py: no answer in 2 s")));
    const bool ended = testkit::wait_until([&] { return testkit::processes_naming(script).empty(); });
    if (!ended) testkit::kill_processes_naming(script);  // else the test's end would wait for it
    EXPECT_TRUE(ended) << "the triage or its helper runs on";
  }
}

TEST_F(LoopbackReports, ZipPacksTheReportForOutsideReaders) {
  const fs::path dir = prepared("20250302-080000");
  triage_script(R"(import sys, pathlib
pathlib.Path(sys.argv[1], "triage.md").write_text("# Triage\n")
pathlib.Path(sys.argv[1], "triage.json").write_text('{"summary":{"warnings":2}}')
)");
  auto [status, body] = invoke("report_zip", {{"id", "20250302-080000"}, {"notes", "  \n the sky is pink \t\n"}});
  ASSERT_EQ(status, 200) << body;
  const Json answer = Json::parse(body);
  const fs::path archive = report::zip_path(dir);
  EXPECT_EQ(answer["zip"], archive.string());
  EXPECT_EQ(answer["zipBytes"], fs::file_size(archive));
  EXPECT_EQ(answer["triage"]["warnings"], 2);
  EXPECT_EQ(testkit::read_text(dir / "notes.txt"), "the sky is pink\n");

  const auto unzip = testkit::run({"unzip", "-t", archive.string()});
  EXPECT_EQ(unzip.code, 0) << unzip.out << unzip.err;
  const auto python = testkit::run({"python3", "-c", R"(import sys, zipfile, json
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({n: z.read(n).decode("latin-1") for n in z.namelist()}))
)",
                                    archive.string()});
  ASSERT_EQ(python.code, 0) << python.err;
  const Json entries = Json::parse(python.out);
  std::vector<std::string> names;
  for (const auto& [name, data] : entries.items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"events.tsv", "game.log", "notes.txt", "shots/.dump-now", "surf/a.png",
                                             "triage.json", "triage.md"}));
  // latin-1 shows each UTF-8 byte as one character: U+FFFD is EF BF BD.
  EXPECT_EQ(entries["game.log"], "loading ~/game/USRDIR\n\u00ef\u00bf\u00bd bad byte\n");
  EXPECT_TRUE(entries["surf/a.png"].get<std::string>().starts_with("\u0089PNG"));

  // Blank notes keep the stored ones.
  std::tie(status, body) = invoke("report_zip", {{"id", "20250302-080000"}, {"notes", " \n "}});
  EXPECT_EQ(status, 200) << body;
  EXPECT_EQ(testkit::read_text(dir / "notes.txt"), "the sky is pink\n");
}

// A report folder that is a link is neither listed nor packed, and the notes
// never go through a link inside a report.
TEST_F(LoopbackReports, LinksAreNotFollowed) {
  const fs::path elsewhere = sandbox.home() / "elsewhere";
  write(elsewhere / "game.log", "not a report");
  const fs::path dir = prepared("20250302-080000");
  fs::create_directory_symlink(elsewhere, report("20250303-000000"));

  auto [status, body] = invoke("report_list");
  ASSERT_EQ(status, 200) << body;
  ASSERT_EQ(Json::parse(body).size(), 1u) << body;
  EXPECT_EQ(Json::parse(body)[0]["id"], "20250302-080000");
  EXPECT_EQ(invoke("report_zip", {{"id", "20250303-000000"}, {"notes", nullptr}}),
            std::pair(400, std::string("no report \"20250303-000000\"")));
  // A session whose folder became a link packs nothing either.
  launcher.state.session.set(core::Session{report("20250303-000000"), false});
  EXPECT_EQ(invoke("report_zip", {{"id", nullptr}, {"notes", nullptr}}),
            std::pair(400, report("20250303-000000").string() + ": nothing to pack"));
  EXPECT_FALSE(fs::exists(report::zip_path(report("20250303-000000"))));

  const fs::path profile = sandbox.home() / ".profile";
  write(profile, "mine\n");
  fs::create_symlink(profile, dir / "notes.txt");
  std::tie(status, body) = invoke("report_zip", {{"id", "20250302-080000"}, {"notes", "pink"}});
  ASSERT_EQ(status, 200) << body;
  EXPECT_EQ(testkit::read_text(profile), "mine\n");
  EXPECT_FALSE(fs::is_symlink(dir / "notes.txt"));
  EXPECT_EQ(testkit::read_text(dir / "notes.txt"), "pink\n");
}

TEST_F(LoopbackReports, ZipFailures) {
  EXPECT_EQ(invoke("report_zip", {{"id", nullptr}, {"notes", nullptr}}),
            std::pair(400, std::string("no report yet: start the game in debug mode first")));
  const fs::path dir = report("20250302-080000");
  write(dir / ".dump-now", "");
  write(dir / "old.zip", "old");
  EXPECT_EQ(invoke("report_zip", {{"id", "nope"}, {"notes", "written nowhere"}}),
            std::pair(400, std::string("no report \"nope\"")));
  EXPECT_FALSE(fs::exists(report("nope")));
  EXPECT_FALSE(fs::exists(dir / "notes.txt"));
  EXPECT_EQ(invoke("report_zip", {{"id", nullptr}, {"notes", ""}}), std::pair(400, dir.string() + ": nothing to pack"));
  EXPECT_FALSE(fs::exists(report::zip_path(dir)));
}

}  // namespace
