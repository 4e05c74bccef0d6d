#include "platform/lower_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit.h"

namespace {

std::string utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += {char(0xC0 | (cp >> 6)), char(0x80 | (cp & 0x3F))};
  } else if (cp < 0x10000) {
    out += {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
  } else {
    out += {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)), char(0x80 | ((cp >> 6) & 0x3F)),
            char(0x80 | (cp & 0x3F))};
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

TEST(LowerCase, Examples) {
  EXPECT_EQ(platform::lower_case("Alpha BETA 42"), "alpha beta 42");
  EXPECT_EQ(platform::lower_case("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
  EXPECT_EQ(platform::lower_case("\xC4\xB0"), "i\xCC\x87");                   // İ: two code points
  EXPECT_EQ(platform::lower_case("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82");    // ΟΣ: final sigma
  EXPECT_EQ(platform::lower_case("\xCE\xA3\xCE\x9F"), "\xCF\x83\xCE\xBF");    // ΣΟ: not final
  EXPECT_EQ(platform::lower_case("caf\xE9"), "caf\xEF\xBF\xBD");              // not UTF-8
  EXPECT_EQ(platform::lower_case(""), "");
}

// Python's str.lower is the reference: every code point alone, and the
// final-sigma rule in context.
TEST(LowerCase, AgreesWithPython) {
  std::string all;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == '\n') continue;
    all += utf8(cp);
    all += '\n';
  }
  const std::vector<std::string> sigma_cases = {
      "\xCE\xA3",                   // Σ alone
      "A\xCE\xA3",                  // after a cased letter
      "A'\xCE\xA3",                 // after an apostrophe (case-ignorable)
      "A\xCE\xA3'",                 // before one, at the end
      "A\xCE\xA3'b",                // a cased letter after the apostrophe
      "A\xCE\xA3.",                 // before a full stop (case-ignorable, then the end)
      "A\xCE\xA3 b",                // before a blank (not ignorable, not cased)
      "1\xCE\xA3",                  // after a digit
      "\xCA\xB0\xCE\xA3",           // after ʰ alone (cased and case-ignorable)
      "a\xCC\x81\xCE\xA3\xCC\x81",  // combining marks around
      "\xCE\xA3\xCE\xA3\xCE\xA3 \xCE\xA3\xCE\xA3",
  };
  for (const auto& text : sigma_cases) all += text + '\n';

  testkit::TempDir dir;
  testkit::write_text(dir.path() / "in", all);
  const auto python = testkit::run({"python3", "-c",
                                    "import sys\n"
                                    "text = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
                                    "open(sys.argv[2], 'w', encoding='utf-8', newline='').write(text.lower())\n",
                                    (dir.path() / "in").string(), (dir.path() / "out").string()});
  ASSERT_EQ(python.code, 0) << python.err;
  const std::string theirs = testkit::read_text(dir.path() / "out");
  // A line feed is neither cased nor case-ignorable, so each line is lowered as if alone.
  const std::string mine = platform::lower_case(all);
  if (mine == theirs) return;
  const auto inputs = lines_of(all), mine_lines = lines_of(mine), their_lines = lines_of(theirs);
  ASSERT_EQ(mine_lines.size(), inputs.size());
  ASSERT_EQ(their_lines.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) ASSERT_EQ(mine_lines[i], their_lines[i]) << inputs[i];
}

}  // namespace
