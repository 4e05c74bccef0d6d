/*
 * Tests the update check's manifest fetch without a network by putting a shell script named curl
 * first on the path. The script saves each call's arguments, NUL-separated, in the next free
 * "curl-call-N" file under HOME. It then prints the .out and .err files that answer() left in
 * FAKE_CURL_DIR under the address's mangled name. curl_calls reads those files back in call order.
 * The last test instead runs the real curl against the loopback HttpsServer to check the manifest
 * size bound.
 */
#include <gtest/gtest.h>

#include "testkit.h"
#include "tests/update/https_server.h"
#include "update/manifest.h"

namespace {

namespace fs = std::filesystem;

// Stands in for curl: records its arguments and prints the answer prepared for
// the address (its last argument), in files named after it.
constexpr std::string_view fake_curl = R"(
n=0
while [ -e "$HOME/curl-call-$n" ]; do n=$((n + 1)); done
printf '%s\0' "$@" > "$HOME/curl-call-$n"
for last in "$@"; do :; done
name=$(printf %s "$last" | tr '/:' '__')
[ -f "$FAKE_CURL_DIR/$name.err" ] && cat "$FAKE_CURL_DIR/$name.err" >&2
[ -f "$FAKE_CURL_DIR/$name.out" ] && cat "$FAKE_CURL_DIR/$name.out"
exit 0
)";

// The arguments of each curl call, in order.
std::vector<std::vector<std::string>> curl_calls(const fs::path& home) {
  // Stops at the first missing number; the script also numbers calls from 0 with no gaps, so every
  // call is read.
  std::vector<std::vector<std::string>> calls;
  for (int n = 0; fs::exists(home / ("curl-call-" + std::to_string(n))); ++n) {
    auto bytes = testkit::read_text(home / ("curl-call-" + std::to_string(n)));
    std::vector<std::string> args;
    // The script writes a NUL after every argument, so each find lands on one; for example
    // "-sSL\08\0" yields "-sSL" and then "8", and the loop ends when start reaches the size.
    for (std::size_t start = 0; start < bytes.size();) {
      auto end = bytes.find('\0', start);
      args.push_back(bytes.substr(start, end - start));
      start = end + 1;
    }
    calls.push_back(args);
  }
  return calls;
}

class FetchLatestTest : public testkit::SandboxTest {
 protected:
  // FAKE_CURL_DIR is how the script finds the answer files; it must be set before any fetch runs
  // the fake.
  void SetUp() override {
    sandbox.add_fake("curl", fake_curl);
    answers = sandbox.root() / "answers";
    fs::create_directories(answers);
    sandbox.set_env("FAKE_CURL_DIR", answers.string());
  }

  // What curl prints for the address: the body, then "\n" and the status code.
  void answer(std::string_view address, std::string_view out, std::string_view err = "") {
    std::string name(address);
    for (auto& c : name) {
      if (c == '/' || c == ':') c = '_';
    }
    testkit::write_text(answers / (name + ".out"), out);
    // With no .err file the script prints nothing to stderr.
    if (!err.empty()) testkit::write_text(answers / (name + ".err"), err);
  }

  fs::path answers;
  // Used with fetch_latest_from; only the first test reads the built-in manifest_addresses().
  const std::vector<std::string> addresses = {"https://h.test/first.json", "https://h.test/second.json"};
};

TEST_F(FetchLatestTest, RunsCurlWithExactArgumentsForBothAddresses) {
  // Answering every built-in address with an empty body and status 404 makes the fetch succeed
  // with no manifest, which is what the two expectations below check.
  for (const auto& address : update::manifest_addresses()) answer(address, "\n404");
  auto latest = update::fetch_latest();
  ASSERT_TRUE(latest) << latest.error();
  EXPECT_FALSE(*latest);
  auto calls = curl_calls(sandbox.home());
  // A 404 from the first address sends the fetch on to the second, so there are exactly two calls.
  ASSERT_EQ(calls.size(), 2u);
  const auto& addresses = update::manifest_addresses();
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_TRUE(addresses[0].ends_with("/releases/download/updater/latest.json"));
  EXPECT_TRUE(addresses[1].ends_with("/releases/latest/download/latest.json"));
  for (std::size_t i = 0; i < 2; ++i) {
    // The "-w" format appends a newline and the status code to the body, which is why every
    // prepared answer ends in "\n" followed by a code.
    EXPECT_EQ(calls[i], (std::vector<std::string>{"-sSL", "--max-time", "8", "-H", "Accept: application/json", "-H",
                                                  "User-Agent: quorvane2-recomp-launcher", "-w", "\n%{http_code}",
                                                  addresses[i]}));
  }
}

TEST_F(FetchLatestTest, ReadsAManifest) {
  // The version is trimmed and loses its leading "vv", the notes are trimmed, and an empty
  // pub_date reads as no date.
  answer(addresses[0], R"({"version":" vv1.2.0 ","notes":"  new things ","pub_date":"",)"
                       R"("platforms":{"darwin-aarch64":{"url":"https://h.test/p.tar.gz","signature":"c2ln"}}})"
                       "\n200");
  auto latest = update::fetch_latest_from(addresses);
  ASSERT_TRUE(latest && *latest);
  EXPECT_EQ((*latest)->version, "1.2.0");
  EXPECT_EQ((*latest)->notes, "new things");
  EXPECT_EQ((*latest)->pub_date, std::nullopt);
  EXPECT_TRUE((*latest)->installable);
  // A usable first answer ends the fetch, so the second address is never asked.
  EXPECT_EQ(curl_calls(sandbox.home()).size(), 1u);
}

TEST_F(FetchLatestTest, InstallableNeedsHttpsAndASignature) {
  const std::pair<std::string, bool> cases[] = {
      {R"({"url":"https://h/p","signature":" s "})", true}, {R"({"url":"http://h/p","signature":"s"})", false},
      {R"({"url":"HTTPS://h/p","signature":"s"})", false},  {R"({"url":" https://h/p","signature":"s"})", false},
      {R"({"url":"https://h/p","signature":"  "})", false}, {R"({"url":"https://h/p"})", false},
  };
  for (const auto& [entry, installable] : cases) {
    // Each entry goes under the "darwin-aarch64" platform key.
    auto manifest = update::parse_manifest(R"({"version":"1.0","platforms":{"darwin-aarch64":)" + entry + "}}");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->installable, installable) << entry;
  }
}

// Each case gives the first address's output and stderr, the second address's output, and the
// expected result. The cases show which answers send the fetch on to the second address and which
// end it. A non-JSON body or JSON with trailing text moves on. A version that is only "v", or that
// is not a string, ends the fetch with an error. An earlier HTTP 500 still wins over a later 404,
// and a "000" code gives curl's stderr as the error.
TEST_F(FetchLatestTest, OutcomesOfEachAnswer) {
  struct Case {
    const char* name;
    std::string first;
    std::string first_err;
    std::string second;
    std::expected<std::optional<std::string>, std::string> want;
  };
  const std::string good = "{\"version\":\"2.0.0\"}\n200";
  const Case cases[] = {
      {"both 404", "\n404", "", "\n404", std::optional<std::string>()},
      {"unusable then good", "not json\n200", "", good, std::optional<std::string>("2.0.0")},
      {"version v alone", "{\"version\":\"v\"}\n200", "", "\n404", std::unexpected("unexpected answer from GitHub")},
      {"500 then 404", "oops\n500", "", "\n404", std::unexpected("GitHub answered HTTP 500")},
      {"no answer", "\n000", "curl: (6) Could not resolve host\n", "\n404",
       std::unexpected("curl: (6) Could not resolve host")},
      {"500 then no answer", "\n500", "", "000", std::unexpected("")},
      {"trailing text", "{\"version\":\"2.0.0\"} x\n200", "", "\n503", std::unexpected("GitHub answered HTTP 503")},
      {"version not text", "{\"version\":2}\n200", "", "\n404", std::unexpected("unexpected answer from GitHub")},
  };
  for (const auto& c : cases) {
    // The answer files are rebuilt for each case, so an .err file from an earlier case cannot leak
    // into this one.
    fs::remove_all(answers);
    fs::create_directories(answers);
    answer(addresses[0], c.first, c.first_err);
    answer(addresses[1], c.second);
    auto latest = update::fetch_latest_from(addresses);
    if (!c.want) {
      ASSERT_FALSE(latest) << c.name;
      EXPECT_EQ(latest.error(), c.want.error()) << c.name;
    } else {
      ASSERT_TRUE(latest) << c.name << ": " << latest.error();
      EXPECT_EQ(latest->has_value(), c.want->has_value()) << c.name;
      if (*latest && *c.want) EXPECT_EQ((*latest)->version, **c.want) << c.name;
    }
  }
}

TEST_F(FetchLatestTest, CurlThatCannotStartStopsAtOnce) {
  sandbox.remove_fake("curl");
  // With curl removed and the path limited to the fakes folder, curl cannot start, and its start
  // error is returned at once.
  sandbox.set_env("PATH", sandbox.fakes().string());
  auto latest = update::fetch_latest_from(addresses);
  ASSERT_FALSE(latest);
  EXPECT_EQ(latest.error(), "curl: No such file or directory");
}

// The real curl against a loopback release host: an answer longer than a
// manifest may be is read no further and is the check's error.
class FetchLatestFromAHost : public testkit::SandboxTest {};

TEST_F(FetchLatestFromAHost, AnAnswerPastTheBoundIsAnError) {
  update_test::HttpsServer server(sandbox.root());
  // The real curl trusts the server's self-signed certificate through this variable.
  sandbox.set_env("CURL_CA_BUNDLE", server.ca_file().string());
  // A manifest of `size` bytes, its notes filling it.
  auto manifest_of = [](std::size_t size) {
    const std::string head = R"({"version":"2.0.0","notes":")";
    const std::string tail = R"("})";
    // The head is 28 bytes and the tail is 2, so the result is exactly `size` bytes; for example,
    // size 100 gives 70 'n's. `size` must be at least 30.
    return head + std::string(size - head.size() - tail.size(), 'n') + tail;
  };
  server.serve("/within.json", manifest_of(update::max_manifest_bytes));
  server.serve("/past.json", manifest_of(update::max_manifest_bytes + 1));
  server.serve("/huge.json", manifest_of(std::size_t{16} << 20));

  auto within = update::fetch_latest_from({server.url("/within.json")});
  ASSERT_TRUE(within && *within) << (within ? "no manifest" : within.error());
  EXPECT_EQ((*within)->version, "2.0.0");
  for (const std::string path : {"/past.json", "/huge.json"}) {
    // /missing.json is not served, so it would answer 404. The expected error shows that the
    // oversize answer ends the check before that address is tried, and that the error names the
    // oversize address.
    auto past = update::fetch_latest_from({server.url(path), server.url("/missing.json")});
    ASSERT_FALSE(past) << path;
    EXPECT_EQ(past.error(), "the release manifest is too large: " + server.url(path));
  }
}

}  // namespace
