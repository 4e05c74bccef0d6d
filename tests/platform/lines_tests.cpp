#include "platform/lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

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

constexpr std::size_t cap = platform::LineReader::max_line_bytes;

/// The lines with every run of more than 8 equal bytes written as "[count x byte]",
/// so that a failure shows long lines readably.
Lines shortened(const Lines& lines) {
  Lines shown;
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t pos = 0; pos < line.size();) {
      std::size_t end = line.find_first_not_of(line[pos], pos);
      if (end == std::string::npos) end = line.size();
      if (end - pos > 8) {
        text += "[" + std::to_string(end - pos) + " x " + line[pos] + "]";
      } else {
        text.append(line, pos, end - pos);
      }
      pos = end;
    }
    shown.push_back(std::move(text));
  }
  return shown;
}

struct CapCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

// Lines at and past the cap, each written whole and in pieces that split it
// across the reader's buffer.
TEST(LineReader, CutsLinesLongerThanTheCap) {
  const std::string full(cap, 'x');
  const std::string e_acute = "\xC3\xA9";
  const std::string euro = "\xE2\x82\xAC";
  const std::vector<CapCase> cases = {
      {"a line of exactly the cap", full + "\nnext\n", {full, "next"}},
      {"the cap and a CR before the LF", full + "\r\nnext\n", {full, "next"}},
      {"one byte over", full + "y\nnext\n", {full, "next"}},
      {"one byte over, with a CR", full + "y\r\nnext\n", {full, "next"}},
      {"far over", full + std::string(5 * cap + 17, 'y') + "\nnext\n", {full, "next"}},
      {"a last line of the cap and a CR", full + "\r", {full}},
      {"a last line far over", full + std::string(3 * cap, 'y'), {full}},
      {"a character across the cap",
       std::string(cap - 1, 'x') + e_acute + "\nnext\n",
       {std::string(cap - 1, 'x'), "next"}},
      {"a three-byte character ending at the cap",
       std::string(cap - 3, 'x') + euro + "y\nnext\n",
       {std::string(cap - 3, 'x') + euro, "next"}},
      {"a three-byte character across the cap",
       std::string(cap - 2, 'x') + euro + "\nnext\n",
       {std::string(cap - 2, 'x'), "next"}},
      {"two long lines in a row", full + "a\n" + full + "b\r\nend", {full, full, "end"}},
  };
  for (const auto& c : cases) {
    for (std::size_t pieces : {std::size_t{0}, std::size_t{1000}, std::size_t{8191}}) {
      EXPECT_EQ(shortened(lines_of(c.bytes, pieces)), shortened(c.lines)) << c.name << ", pieces of " << pieces;
    }
  }
}

// A long run without LF is cut while it still streams in: the reader hands the
// cut line over before the rest of the run is even written, skips the rest
// without keeping it, and the lines after it still come.
TEST(LineReader, HandsOverACutLineWhileTheRunGoesOn) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::promise<void> first_line_taken;
  auto taken = first_line_taken.get_future();
  bool taken_before_the_rest = false;
  std::thread writer([&] {
    const std::string run(1 << 20, 'x');
    auto write_all = [&](const std::string& bytes) {
      for (std::size_t pos = 0; pos < bytes.size();) {
        ssize_t wrote = ::write(ends[1], bytes.data() + pos, bytes.size() - pos);
        if (wrote <= 0) return;
        pos += static_cast<std::size_t>(wrote);
      }
    };
    write_all(run);
    // Only a safety net: a reader that waits for the LF would otherwise hang the test.
    taken_before_the_rest = taken.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    for (int i = 0; i < 32; ++i) write_all(run);
    write_all("\nafter\n");
    ::close(ends[1]);
  });
  platform::LineReader reader(ends[0]);
  auto first = reader.next();
  first_line_taken.set_value();
  auto second = reader.next();
  auto third = reader.next();
  writer.join();
  EXPECT_LE(reader.held_bytes(), 4 * cap);
  ::close(ends[0]);
  EXPECT_TRUE(taken_before_the_rest);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(shortened({*first}), shortened({std::string(cap, 'x')}));
  EXPECT_EQ(*second, "after");
  EXPECT_FALSE(third.has_value());
}

// A stop ends the input as its end would, even while the writer keeps the
// stream open and silent: what came before it is still handed over.
TEST(LineReader, AStopEndsTheInputWhileTheWriterStaysOpen) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "done\npart", 9), 9);
  std::stop_source stop;
  platform::LineReader reader(ends[0], stop.get_token());
  EXPECT_EQ(reader.next(), "done");
  auto rest = std::async(std::launch::async, [&] {
    std::vector<std::string> lines;
    while (auto line = reader.next()) lines.push_back(std::move(*line));
    return lines;
  });
  // Gives the reader time to be waiting for input when the stop comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  stop.request_stop();
  const bool prompt = rest.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // A reader that ignored the stop ends here instead.
  ::close(ends[1]);
  EXPECT_TRUE(prompt) << "the reader waited for the writer";
  EXPECT_EQ(rest.get(), std::vector<std::string>{"part"});
  ::close(ends[0]);
}

// Once its writer has ended, the reader still takes what the stream holds,
// then ends after its grace though another process keeps the stream open,
// silent or writing.
TEST(LineReader, EndsAGraceAfterItsWriterWhileTheStreamStaysOpen) {
  for (const bool chatty : {false, true}) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "one\ntwo\n", 8), 8);
    // The holder never blocks on a full pipe, so it always ends.
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    std::stop_source writer_ended;
    writer_ended.request_stop();
    std::atomic<bool> done = false;
    std::thread holder([&] {
      while (chatty && !done) {
        [[maybe_unused]] const ssize_t wrote = ::write(ends[1], "noise\n", 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    auto read = std::async(std::launch::async, [&] {
      platform::LineReader reader(ends[0], {}, writer_ended.get_token());
      std::vector<std::string> lines;
      while (auto line = reader.next()) {
        if (*line != "noise") lines.push_back(std::move(*line));
      }
      return lines;
    });
    const bool ended = read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // A reader that waits for the stream's end ends here instead.
    done = true;
    holder.join();
    ::close(ends[1]);
    EXPECT_TRUE(ended) << "chatty " << chatty << ": the reader waited for the stream's end";
    EXPECT_EQ(read.get(), (std::vector<std::string>{"one", "two"})) << chatty;
    ::close(ends[0]);
  }
}

}  // namespace
