/*
 * Writes every line of the windowless setup to standard output and, once the log is opened, to the
 * setup log. It also gathers a child's output lines into one channel fed by reader threads. Out
 * holds lines in memory until open_log, so only the lock holder empties and writes the log. Its
 * mutex guards that buffer and the log descriptor against say calls from several threads.
 * child_lines starts an end-watch thread plus one reader per piped stream. Each reader sends its
 * lines and then a nullopt, and ChildLines::next counts those nullopts down to report the end.
 */
#include "prepare/setup_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stop_token>
#include <utility>

#include "core/paths.h"
#include "core/runtime.h"
#include "platform/files.h"
#include "platform/lines.h"
#include "platform/process.h"

namespace prepare {
namespace {

namespace fs = std::filesystem;
using Channel = platform::Channel<std::optional<std::string>>;

// Appends LF and loops over partial writes, retrying on EINTR; any other error or a zero-byte
// write silently drops the rest of the line.
void write_line(int fd, std::string_view text) {
  std::string line(text);
  line += '\n';
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t wrote = ::write(fd, rest.data(), rest.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

/// Creates or empties the log; opened without blocking so a FIFO in its place
/// fails instead of hanging the run.
platform::UniqueFd open_log_file() {
  const fs::path path = setup_log_path();
  if (!platform::create_dirs(path.parent_path())) return {};
  // O_TRUNC empties an existing log. O_NONBLOCK only keeps the open itself from waiting.
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
  if (!fd) return {};
  int flags = ::fcntl(fd.get(), F_GETFL);
  // Blocking mode is restored so that later writes do not fail with EAGAIN; if F_GETFL fails, the
  // descriptor stays non-blocking.
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

void read_stream(platform::UniqueFd fd, std::stop_token stop, std::stop_token child_ended, Channel& channel,
                 const std::string& prefix) {
  platform::LineReader reader(fd.get(), std::move(stop), std::move(child_ended));
  while (auto line = reader.next()) channel.send(prefix + *line);
  // The pipe end is closed before the nullopt that tells next this reader is done.
  fd.reset();
  channel.send(std::nullopt);
}

/// Hands the stream to a reader thread of `runtime`; a stream whose reader
/// could not start stays with `fd`, which closes it.
std::expected<void, std::string> start_reader(core::Runtime& runtime, platform::UniqueFd& fd,
                                              std::stop_token child_ended, const std::shared_ptr<Channel>& channel,
                                              std::string prefix) {
  // The lambda captures the raw descriptor rather than its owner, so the stream passes to the
  // thread only if the thread starts.
  auto started = runtime.start_thread(
      [raw = fd.get(), stop = runtime.ending(), child_ended = std::move(child_ended), channel,
       prefix = std::move(prefix)] { read_stream(platform::UniqueFd(raw), stop, child_ended, *channel, prefix); });
  // Released only on success; on failure fd still owns the stream and closes it.
  if (started) fd.release();
  return started;
}

/// Tells the readers once the child has ended, without reaping it: the caller
/// still waits for its exit code. Gives up when the run time begins to end.
std::expected<void, std::string> start_end_watch(core::Runtime& runtime, pid_t pid, std::stop_source child_ended) {
  return runtime.start_thread([pid, stop = runtime.ending(), child_ended]() mutable {
    // Waits for the end without reaping, then flags child_ended so the readers begin their grace
    // period.
    platform::wait_ended_unless_stopped(pid, stop);
    child_ended.request_stop();
  });
}

}  // namespace

fs::path setup_log_path() { return core::data_root() / "logs" / "setup.log"; }

void Out::say(std::string_view text) {
  ::flockfile(stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  {
    std::lock_guard lock(m_mutex);
    // Until open_log, lines are copied into m_held instead of being written.
    if (m_holding) {
      m_held.emplace_back(text);
    } else if (m_log) {
      write_line(m_log.get(), text);
    }
  }
  ::funlockfile(stdout);
}

void Out::open_log() {
  std::lock_guard lock(m_mutex);
  // Only the first call has any effect; later calls return at once.
  if (!m_holding) return;
  m_holding = false;
  m_log = open_log_file();
  if (m_log) {
    for (const auto& line : m_held) write_line(m_log.get(), line);
  }
  // The held lines are dropped even when the log could not be opened.
  m_held.clear();
}

ChildLines::Got ChildLines::next(std::string& line, std::optional<std::chrono::milliseconds> timeout) {
  // Each nullopt retires one reader; with no reader started, the end is reported at once.
  while (m_readers > 0) {
    std::optional<std::optional<std::string>> item;
    if (timeout) {
      item = m_channel->receive_for(*timeout);
      // A timeout leaves m_readers as it is, so the next call resumes waiting.
      if (!item) return Got::timeout;
    } else {
      item = m_channel->receive();
    }
    if (*item) {
      line = std::move(**item);
      return Got::line;
    }
    --m_readers;
  }
  return Got::ended;
}

std::expected<ChildLines, std::string> child_lines(platform::Child& child, core::Runtime& runtime) {
  ChildLines lines;
  lines.m_channel = std::make_shared<Channel>();
  // The exchange leaves -1 in the Child, so only these owners close the pipe ends.
  platform::UniqueFd out(std::exchange(child.out, -1));
  platform::UniqueFd err(std::exchange(child.err, -1));
  std::stop_source child_ended;
  // The end watch starts first; if it cannot, no reader has taken a stream, and out and err close
  // both pipe ends on return.
  if (auto started = start_end_watch(runtime, child.pid, child_ended); !started)
    return std::unexpected(started.error());
  if (out) {
    // Standard output lines pass unchanged; standard error lines below get "LOG " in front.
    if (auto started = start_reader(runtime, out, child_ended.get_token(), lines.m_channel, std::string()); !started) {
      return std::unexpected(started.error());
    }
    ++lines.m_readers;
  }
  if (err) {
    if (auto started = start_reader(runtime, err, child_ended.get_token(), lines.m_channel, std::string("LOG "));
        !started) {
      return std::unexpected(started.error());
    }
    ++lines.m_readers;
  }
  return lines;
}

}  // namespace prepare
