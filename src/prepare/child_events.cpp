/*
 * Starts a child process and wires its output and end to page events. Each stdout line, and each
 * stderr line with its prefix, is emitted under one event name, and the exit code under another.
 * The caller's running slot gets the child's pid only once watching has begun.
 */
#include "prepare/child_events.h"

#include <fmt/format.h>

#include <utility>

#include "core/shell.h"
#include "core/watched_child.h"
#include "platform/utf8.h"

namespace prepare {

std::expected<void, std::string> start_with_events(core::App& app, std::optional<pid_t>& running,
                                                   std::function<void()> clear, const platform::Command& command,
                                                   const ChildEvents& events, const std::function<void()>& announce) {
  auto child = core::WatchedChild::start(command);
  if (!child) return std::unexpected(fmt::format("{}: {}", platform::utf8_lossy(command.program), child.error().text));
  const pid_t pid = child->pid();
  if (announce) announce();

  core::Shell& shell = app.shell;
  core::ChildWatch watch;
  watch.out_line = [&shell, name = events.line](std::string line) { shell.emit(name, std::move(line)); };
  watch.err_line = [&shell, name = events.line, prefix = std::string(events.err_prefix)](std::string line) {
    shell.emit(name, prefix + line);
  };
  // The caller's lock is still held: `clear` waits for the id to be stored.
  watch.ended = std::move(clear);
  watch.exited = [&shell, name = events.exit](core::ChildExit exit) { shell.emit(name, exit.code); };
  if (auto watched = std::move(*child).watch(std::move(watch), app.runtime); !watched)
    return std::unexpected(watched.error().text);
  // Stored only after the watch succeeds; any earlier failure returns with `running` unchanged.
  running = pid;
  return {};
}

}  // namespace prepare
