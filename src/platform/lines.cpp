#include "platform/lines.h"

#include <unistd.h>

#include <cerrno>

#include "platform/utf8.h"

namespace platform {

namespace {

std::string finish_line(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  return utf8_lossy(raw);
}

}  // namespace

std::optional<std::string> LineReader::next() {
  std::size_t searched = 0;
  while (true) {
    std::size_t newline = m_buffer.find('\n', searched);
    if (newline != std::string::npos) {
      std::string line = finish_line(std::string_view(m_buffer).substr(0, newline));
      m_buffer.erase(0, newline + 1);
      return line;
    }
    if (m_eof) {
      if (m_buffer.empty()) return std::nullopt;
      // A last line without LF keeps everything, a trailing CR included.
      std::string line = utf8_lossy(m_buffer);
      m_buffer.clear();
      return line;
    }
    searched = m_buffer.size();
    char chunk[8192];
    ssize_t got = ::read(m_fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      m_eof = true;
      continue;
    }
    m_buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

void for_each_line(int fd, const std::function<void(std::string)>& on_line) {
  LineReader reader(fd);
  while (auto line = reader.next()) on_line(std::move(*line));
}

}  // namespace platform
