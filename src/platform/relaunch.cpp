#include "platform/relaunch.h"

#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/self.h"

#if defined(__APPLE__)
#include <crt_externs.h>
#endif

namespace platform {
namespace {

// The arguments this process was started with, without the program path.
std::vector<std::string> own_arguments() {
  std::vector<std::string> args;
#if defined(__APPLE__)
  int argc = *_NSGetArgc();
  char** argv = *_NSGetArgv();
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
#else
  const std::string all = read_file("/proc/self/cmdline").value_or("");
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
#endif
  return args;
}

}  // namespace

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
