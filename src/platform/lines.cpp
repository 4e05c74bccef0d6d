#include "platform/lines.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>

#include "platform/utf8.h"

namespace platform {

namespace {

constexpr auto stop_check_interval = std::chrono::milliseconds(50);

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

// Waits until a read would not block (input, its end or an error): false
// instead once `m_stop` is requested or the grace after the writer's end is over.
bool LineReader::wait_readable() {
  pollfd polled{m_fd, POLLIN, 0};
  while (!m_stop.stop_requested()) {
    const auto wait = m_grace.next_wait(m_writer_ended.stop_requested(), stop_check_interval);
    if (!wait) return false;
    const int ready = ::poll(&polled, 1, static_cast<int>(wait->count()));
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
  return false;
}

std::string LineReader::cut_line() {
  // Cut where a character starts (a UTF-8 character is at most four bytes), so
  // the cut leaves no replacement character behind.
  std::size_t length = max_line_bytes;
  for (int back = 0; back < 3 && continues_character(m_buffer[length]); ++back) --length;
  std::string line = utf8_lossy(std::string_view(m_buffer).substr(0, length));
  m_buffer.erase(0, length);
  m_skipping = true;
  return line;
}

std::optional<std::string> LineReader::next() {
  std::size_t searched = 0;
  while (true) {
    if (m_skipping) {
      const std::size_t newline = m_buffer.find('\n');
      m_skipping = newline == std::string::npos;
      m_buffer.erase(0, m_skipping ? m_buffer.size() : newline + 1);
      searched = 0;
    }
    if (!m_skipping) {
      const std::size_t newline = m_buffer.find('\n', searched);
      if (newline != std::string::npos) {
        std::string_view raw = std::string_view(m_buffer).substr(0, newline);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        if (raw.size() > max_line_bytes) return cut_line();
        std::string line = utf8_lossy(raw);
        m_buffer.erase(0, newline + 1);
        return line;
      }
      // Past the cap with no LF yet: cut now. Waiting could not change the cut
      // line, not even when these bytes end in the CR of a CR LF.
      if (m_buffer.size() > max_line_bytes) return cut_line();
      if (m_eof) {
        if (m_buffer.empty()) return std::nullopt;
        // A last line without LF keeps everything, a trailing CR included.
        std::string line = utf8_lossy(m_buffer);
        m_buffer.clear();
        return line;
      }
      searched = m_buffer.size();
    } else if (m_eof) {
      return std::nullopt;
    }
    if ((m_stop.stop_possible() || m_writer_ended.stop_possible()) && !wait_readable()) {
      m_eof = true;
      continue;
    }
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
