/*
 * Checks report::system_info, which builds a text report from a Unix time, an install record, an
 * environment list and the output of sw_vers, sysctl and system_profiler. Each of those programs
 * is replaced by a shell fake in the sandbox. The fixture points program lookup at the sandbox's
 * fakes, and fake_facts installs only the bodies it is given, so a missing body covers the case of
 * a program that cannot start. The tests compare whole reports, so any change in line order or
 * spacing fails them. gpu_list is also tested on its own with raw display-report JSON.
 */
#include "report/system_info.h"

#include <gtest/gtest.h>

#include <string>

#include "game_install/install.h"
#include "testkit.h"

namespace {

class SystemInfo : public testkit::SandboxTest {
 protected:
  // Runs before every test so that system_info runs the sandbox's fakes and not whatever the
  // machine provides.
  void SetUp() override { platform::set_programs(sandbox.fake_programs()); }

  /// Fakes that print the given outputs; a missing one fails as a program that cannot start.
  void fake_facts(const std::string& sw_vers, const std::string& sysctl, const std::string& profiler) {
    // An empty string means no fake at all, which is not the same as a fake that prints nothing;
    // the "empty outputs" case uses `true` for that.
    if (!sw_vers.empty()) sandbox.add_fake("sw_vers", sw_vers);
    if (!sysctl.empty()) sandbox.add_fake("sysctl", sysctl);
    if (!profiler.empty()) sandbox.add_fake("system_profiler", profiler);
  }

  // Every install field is filled, so the full report shows each install line; the other tests use
  // sparser records to check that missing fields drop their lines.
  game_install::InstallInfo install() {
    game_install::InstallInfo info;
    info.layout = "install";
    info.title = "Quorvane 2";
    info.app_ver = "01.02";
    info.built_at = "2025-03-01T10:00:00Z";
    info.port_commit = "abc123";
    info.toolkit_commit = "def456";
    return info;
  }
};

// The spaces around 14.3.1 are trimmed in the report ("macos: 14.3.1 (23D60)"), and the build
// number is asked for with a separate flag.
constexpr const char* mac_sw_vers =
    R"(case "$1" in -productVersion) echo ' 14.3.1 ';; -buildVersion) echo 23D60;; esac)";
constexpr const char* mac_sysctl = R"(case "$2" in
  hw.model) echo Mac14,2;;
  machdep.cpu.brand_string) echo 'Apple M2';;
  hw.memsize) echo 17179869184;;
esac)";
// Four entries: model with cores, model only, cores with no model (dropped), and cores as a JSON
// number instead of a string, so only "Odd" is shown for it.
constexpr const char* two_gpus = R"(cat <<'JSON'
{"SPDisplaysDataType": [{"sppci_model": "Apple M2", "sppci_cores": "10"}, {"sppci_model": "Other"},
                        {"sppci_cores": "3"}, {"sppci_model": "Odd", "sppci_cores": 8}]}
JSON)";

TEST_F(SystemInfo, FactsFromTheSystemsPrograms) {
  fake_facts(mac_sw_vers, mac_sysctl, two_gpus);
  sandbox.set_env("HOME", "/Users/player");
  const core::EnvPairs env = {{"QUORVANE2_VFS", "/Users/player/vfs"},
                              {"PS3_LANG", "pt"},
                              {"NOTE", "it's here"},
                              {"EMPTY", ""},
                              {"SPACED", "a b"}};
  // 1740839171 is shown as 2025-03-01 14:26:11 and 0 as 1970-01-01 00:00:00, so times are printed
  // in UTC. hw.memsize 17179869184 is 16 × 2^30, shown as 16 GB. In the environment block the HOME
  // prefix becomes ~, and values that are empty or contain spaces or quotes are single-quoted,
  // with ' written as '\''.
  EXPECT_EQ(report::system_info(install(), env, 1740839171),
            "report: 2025-03-01 14:26:11\n"
            "launcher: 0.1.0\n"
            "os: macos aarch64\n"
            "macos: 14.3.1 (23D60)\n"
            "model: Mac14,2\n"
            "cpu: Apple M2\n"
            "memory: 16 GB\n"
            "gpu: Apple M2 (10 cores), Other, Odd\n"
            "game: Quorvane 2 01.02\n"
            "install: install\n"
            "built: 2025-03-01T10:00:00Z\n"
            "port commit: abc123\n"
            "toolkit commit: def456\n"
            "\nenvironment given to run.sh:\n"
            "  QUORVANE2_VFS=~/vfs\n"
            "  PS3_LANG=pt\n"
            "  NOTE='it'\\''s here'\n"
            "  EMPTY=''\n"
            "  SPACED='a b'\n");
}

// Each case: the fakes' bodies, and the fact lines expected between "os" and "game".
TEST_F(SystemInfo, MissingEmptyAndOddOutputsLeaveFactsOut) {
  struct Case {
    const char* name;
    std::string sw_vers, sysctl, profiler, facts;
  };
  // 8589934591 rounds down to 7 GB. Zero, a value of 2^64 that does not fit in 64 bits, and output
  // that is not UTF-8 each drop their line, while a leading plus sign is accepted. Output from a
  // program that exits with an error is ignored even when it is a valid number. The "macos" line
  // stays, with empty fields, when sw_vers gives nothing.
  const Case cases[] = {
      {"no programs", "", "", "", "macos:  ()\n"},
      {"failing programs", "exit 1", "echo 8589934591; exit 3", "echo '{}'; exit 1", "macos:  ()\n"},
      {"empty outputs", "true", "true", "true", "macos:  ()\n"},
      {"one byte short of 8 GiB", "[ \"$1\" = -buildVersion ] && echo 23D60",
       "[ \"$2\" = hw.memsize ] && echo 8589934591", "echo '{\"SPDisplaysDataType\": {}}'",
       "macos:  (23D60)\nmemory: 7 GB\n"},
      {"memory 0", "", "[ \"$2\" = hw.memsize ] && echo 0", "echo 'not json'", "macos:  ()\n"},
      {"memory with a sign or junk", "", "[ \"$2\" = hw.memsize ] && echo '+17179869184'", "echo '[1]'",
       "macos:  ()\nmemory: 16 GB\n"},
      {"memory overflowing", "", "[ \"$2\" = hw.memsize ] && echo 18446744073709551616", "", "macos:  ()\n"},
      {"output not UTF-8", "printf '\\377'", "[ \"$2\" = hw.model ] && printf 'Mac\\377'", "", "macos:  ()\n"},
  };
  game_install::InstallInfo dev;
  dev.layout = "dev";
  dev.title = "Quorvane 2";
  for (const auto& c : cases) {
    // fake_facts only adds fakes, so the previous case's fakes are removed first; otherwise they
    // would leak into this case.
    for (const char* fake : {"sw_vers", "sysctl", "system_profiler"}) sandbox.remove_fake(fake);
    fake_facts(c.sw_vers, c.sysctl, c.profiler);
    const std::string text = report::system_info(dev, {}, 0);
    const std::string expected = "report: 1970-01-01 00:00:00\nlauncher: 0.1.0\nos: macos aarch64\n" + c.facts +
                                 "game: Quorvane 2\ninstall: dev\n\nenvironment given to run.sh:\n";
    EXPECT_EQ(text, expected) << c.name;
  }
}

TEST_F(SystemInfo, HomeIsShortenedOnlyWhenLongerThanOneByte) {
  game_install::InstallInfo empty;
  // With HOME set to "/" the value is left as it is. With "/h", each colon-separated part that
  // starts with it is shortened, and a value equal to HOME becomes a bare ~.
  for (const auto& [home, value, shown] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"/", "/x/y", "/x/y"}, {"/h", "/h/a:/h/b", "~/a:~/b"}, {"/Users/player", "/Users/player", "~"}}) {
    sandbox.set_env("HOME", home);
    const std::string text = report::system_info(empty, {{"V", value}}, 0);
    EXPECT_TRUE(text.ends_with("environment given to run.sh:\n  V=" + shown + "\n")) << home << "\n" << text;
    // A default InstallInfo has no title, so the report has no game line at all.
    EXPECT_EQ(text.find("game:"), std::string::npos);
  }
}

TEST_F(SystemInfo, GpuListFromTheDisplayReport) {
  // A missing report, a display list that is not an array, or text after the JSON all give an
  // empty string. Entries that are not objects and a null cores value are skipped without losing
  // the other entries.
  EXPECT_EQ(report::gpu_list(std::nullopt), "");
  EXPECT_EQ(report::gpu_list(R"({"SPDisplaysDataType": "x"})"), "");
  EXPECT_EQ(report::gpu_list(R"({"SPDisplaysDataType": [{"sppci_model": "A"}]} trailing)"), "");
  EXPECT_EQ(report::gpu_list(R"({"SPDisplaysDataType": [{"sppci_model": "A", "sppci_cores": null}, 5]})"), "A");
}

}  // namespace
