/*
 * Spawns this program again from its recorded path with the same arguments, with its output and
 * error streams inherited, and answers the child's pid without waiting.
 */
#include "platform/relaunch.h"

#include "platform/process.h"
#include "platform/self.h"

namespace platform {

std::expected<pid_t, std::string> start_new_instance() {
  auto exe = executable_path();
  if (!exe) return std::unexpected("the launcher's own path is unknown");
  Command command(exe->string(), own_arguments());
  command.out = Output::inherit();
  command.err = Output::inherit();
  auto child = spawn(command);
  if (!child) return std::unexpected(child.error().text);
  return child->pid;
}

}  // namespace platform
