#include "platform/lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

/// Every line the reader gives for `bytes`, written into a pipe in `pieces`-byte writes.
std::vector<std::string> lines_of(const std::string& bytes, std::size_t pieces = 0) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    std::size_t step = pieces ? pieces : std::max<std::size_t>(bytes.size(), 1);
    for (std::size_t pos = 0; pos < bytes.size(); pos += step) {
      std::size_t len = std::min(step, bytes.size() - pos);
      EXPECT_EQ(::write(ends[1], bytes.data() + pos, len), static_cast<ssize_t>(len));
    }
    ::close(ends[1]);
  });
  std::vector<std::string> lines;
  platform::for_each_line(ends[0], [&](std::string line) { lines.push_back(std::move(line)); });
  writer.join();
  ::close(ends[0]);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReader, SplitsAtLineFeeds) {
  EXPECT_EQ(lines_of(""), Lines{});
  EXPECT_EQ(lines_of("one\ntwo\n"), (Lines{"one", "two"}));
  EXPECT_EQ(lines_of("\n\n"), (Lines{"", ""}));
  // A CR only goes when it stands just before the LF.
  EXPECT_EQ(lines_of("a\r\nb\r\r\nc\rd\n"), (Lines{"a", "b\r", "c\rd"}));
}

TEST(LineReader, KeepsALastLineWithoutLineFeed) {
  EXPECT_EQ(lines_of("one\ntwo"), (Lines{"one", "two"}));
  EXPECT_EQ(lines_of("only"), (Lines{"only"}));
}

TEST(LineReader, ReplacesInvalidUtf8AndGoesOn) {
  EXPECT_EQ(lines_of("ok\xFF!\nnext\n"), (Lines{"ok\xEF\xBF\xBD!", "next"}));
}

TEST(LineReader, JoinsPiecesThatArriveSeparately) {
  // Multi-byte characters and CR LF split across writes and across the reader's buffer.
  std::string long_line;
  for (int i = 0; i < 5000; ++i) long_line += "\xC3\xA9";
  std::string bytes = "\xE2\x82\xAC x\r\n" + long_line + "\r\nend";
  EXPECT_EQ(lines_of(bytes, 1), (Lines{"\xE2\x82\xAC x", long_line, "end"}));
  EXPECT_EQ(lines_of(bytes, 4093), (Lines{"\xE2\x82\xAC x", long_line, "end"}));
}

}  // namespace
