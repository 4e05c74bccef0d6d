#include "prepare/child_events.h"

#include <utility>

#include "core/shell.h"

namespace prepare {

std::expected<void, std::string> watch_with_events(core::App& app, core::WatchedChild child, const ChildEvents& events,
                                                   std::function<void()> clear) {
  core::Shell& shell = app.shell;
  core::ChildWatch watch;
  watch.out_line = [&shell, name = events.line](std::string line) { shell.emit(name, std::move(line)); };
  watch.err_line = [&shell, name = events.line, prefix = std::string(events.err_prefix)](std::string line) {
    shell.emit(name, prefix + line);
  };
  watch.ended = std::move(clear);
  watch.exited = [&shell, name = events.exit](core::ChildExit exit) { shell.emit(name, exit.code); };
  auto watched = std::move(child).watch(std::move(watch));
  if (!watched) return std::unexpected(watched.error().text);
  return {};
}

}  // namespace prepare
