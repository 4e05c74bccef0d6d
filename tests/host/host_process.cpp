/*
 * Spawns a host program with standard output piped and standard error inherited, reads only its
 * first line and takes the port from the "listening on" announcement. Failures mark the running
 * test instead of throwing, and the pid is still returned when no port was read, so the caller can
 * stop the process.
 */
#include "host_process.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/lines.h"
#include "platform/process.h"

namespace test_host {

Started start_host(const std::string& program, std::vector<std::string> args) {
  platform::Command command(program, std::move(args));
  command.out = platform::Output::pipe();
  command.err = platform::Output::inherit();
  auto child = platform::spawn(command);
  if (!child) {
    ADD_FAILURE() << program << ": " << child.error().text;
    return {};
  }
  Started started{child->pid, 0};
  platform::LineReader reader(child->out);
  auto first = reader.next();
  ::close(child->out);
  const std::string prefix = "listening on http://127.0.0.1:";
  if (!first || !first->starts_with(prefix)) {
    ADD_FAILURE() << "the host said: " << first.value_or("nothing");
    return started;
  }
  started.port = std::stoi(first->substr(prefix.size()));
  return started;
}

}  // namespace test_host
