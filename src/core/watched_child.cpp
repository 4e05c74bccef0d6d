#include "core/watched_child.h"

#include <signal.h>
#include <unistd.h>

#include <stop_token>
#include <utility>

#include "core/runtime.h"
#include "platform/lines.h"

namespace core {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads every line of `fd` until its end, or the grace after the child's end,
// hands each on, then closes the stream.
void read_lines(int fd, std::stop_token child_ended, const std::function<void(std::string)>& on_line) {
  platform::LineReader reader(fd, {}, std::move(child_ended));
  while (auto line = reader.next()) {
    if (on_line) on_line(std::move(*line));
  }
  ::close(fd);
}

// Learns of the end before reaping, so that `ended` clears the stored id while
// the id still names this child and nothing else.
void wait_for(pid_t pid, const ChildWatch& watch, std::stop_source child_ended) {
  const bool ended = platform::wait_ended(pid);
  child_ended.request_stop();
  if (watch.ended) watch.ended();
  ChildExit exit;
  if (ended) {
    if (auto status = platform::reap(pid)) {
      exit.waited = true;
      exit.status = *status;
      exit.code = platform::exit_code(*status);
    }
  }
  if (watch.exited) watch.exited(exit);
}

}  // namespace

std::expected<WatchedChild, platform::Error> WatchedChild::start(platform::Command command) {
  command.new_process_group = true;
  auto child = platform::spawn(command);
  if (!child) return std::unexpected(child.error());
  return WatchedChild(*child);
}

WatchedChild::WatchedChild(WatchedChild&& other) noexcept : m_child(std::exchange(other.m_child, platform::Child{})) {}

WatchedChild::~WatchedChild() {
  if (m_child.pid > 0) kill_and_reap();
}

void WatchedChild::kill_and_reap() {
  platform::signal_group(m_child.pid, SIGKILL);
  close_fd(m_child.out);
  close_fd(m_child.err);
  platform::reap(m_child.pid);
  m_child.pid = -1;
}

std::expected<void, platform::Error> WatchedChild::watch(ChildWatch watch, Runtime& runtime) && {
  // Each thread owns its stream once it runs; a stream whose reader could not
  // start is still ours to close.
  std::stop_source child_ended;
  auto hand_over = [&runtime, &child_ended](int& fd, std::function<void(std::string)> on_line) {
    if (fd < 0) return true;
    if (!runtime.start_thread(
            [fd, ended = child_ended.get_token(), on_line = std::move(on_line)] { read_lines(fd, ended, on_line); }))
      return false;
    fd = -1;
    return true;
  };
  const bool readers = hand_over(m_child.out, watch.out_line) && hand_over(m_child.err, watch.err_line);
  if (readers && runtime.start_thread([pid = m_child.pid, watch = std::move(watch), child_ended] {
        wait_for(pid, watch, child_ended);
      })) {
    m_child = platform::Child{};
    return {};
  }
  child_ended.request_stop();
  kill_and_reap();
  return std::unexpected(platform::Error::message("failed to spawn thread"));
}

void kill_tree(pid_t pid) { platform::signal_group(pid, SIGTERM); }

}  // namespace core
