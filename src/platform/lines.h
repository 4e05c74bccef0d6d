#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "platform/end_grace.h"

namespace platform {

/// Reads text lines from a descriptor: a line ends at LF, a CR just before it is
/// dropped, a last line without LF still counts, and bytes that are not UTF-8
/// become U+FFFD. A line longer than `max_line_bytes` is cut there (at a
/// character's start) and the rest of it, up to its LF, is skipped as it
/// arrives, so no output can make the reader hold more than about that much.
/// Not thread-safe; one reader per descriptor.
class LineReader {
 public:
  /// Far beyond any line a build tool or the game writes (the step lines are
  /// short, a compiler's longest lines a few KiB), yet small enough that one
  /// line is cheap to send to the page and to keep in a log's tail.
  static constexpr std::size_t max_line_bytes = 64 * 1024;
  /// How long the input is still read once its writer has ended (see `EndGrace`).
  static constexpr std::chrono::milliseconds end_grace = EndGrace::length;

  explicit LineReader(int fd) : m_fd(fd) {}
  /// Also ends its input once `stop` is requested, even while the writer keeps
  /// the stream open and silent; it looks at `stop` every few tens of milliseconds.
  /// Once `writer_ended` is requested it reads on for `end_grace` at most, then
  /// ends its input as `stop` would.
  LineReader(int fd, std::stop_token stop, std::stop_token writer_ended = {})
      : m_fd(fd), m_stop(std::move(stop)), m_writer_ended(std::move(writer_ended)) {}
  /// The next line, or nullopt at end of input or on a read error.
  std::optional<std::string> next();
  /// The memory the reader holds on to, in bytes: about `max_line_bytes` and
  /// one read at most, whatever the input was.
  std::size_t held_bytes() const { return m_buffer.capacity(); }

 private:
  std::string cut_line();
  bool wait_readable();

  int m_fd;
  std::stop_token m_stop;
  std::stop_token m_writer_ended;
  EndGrace m_grace;
  std::string m_buffer;
  bool m_eof = false;
  bool m_skipping = false;  // the rest of a cut line is still to come
};

/// Reads every line of `fd` and calls `on_line` for each, until end of input.
void for_each_line(int fd, const std::function<void(std::string)>& on_line);

}  // namespace platform
