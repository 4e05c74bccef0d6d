// Answers the finder_icon command from wherever this program lies, so a test
// can run it from inside an application bundle. Its one argument is "set" or
// "clear"; it prints "true" or "false" (whether the bundle has a custom icon
// afterwards), or "error: " and the command's message.

#include <cstdio>
#include <string_view>
#include <thread>

#include "app_icon/finder.h"
#include "core/app.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "shell/headless/headless_shell.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const bool set = std::string_view(argv[1]) == "set";
  shell::HeadlessShell shell;
  core::AppState state;
  core::Runtime runtime{1, 1};
  core::App app{shell, state, runtime};
  // The command's task: it hands its Finder step to the main loop below.
  std::thread task([&] {
    auto answer = app_icon::finder_icon(app, set);
    if (answer) std::puts(*answer ? "true" : "false");
    else std::printf("error: %s\n", answer.error().c_str());
    shell.quit(0);
  });
  shell.run();
  task.join();
  return 0;
}
