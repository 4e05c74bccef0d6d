#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

/// Reads text lines from a descriptor: a line ends at LF, a CR just before it is
/// dropped, a last line without LF still counts, and bytes that are not UTF-8
/// become U+FFFD. Not thread-safe; one reader per descriptor.
class LineReader {
 public:
  explicit LineReader(int fd) : m_fd(fd) {}
  /// The next line, or nullopt at end of input or on a read error.
  std::optional<std::string> next();

 private:
  int m_fd;
  std::string m_buffer;
  bool m_eof = false;
};

/// Reads every line of `fd` and calls `on_line` for each, until end of input.
void for_each_line(int fd, const std::function<void(std::string)>& on_line);

}  // namespace platform
