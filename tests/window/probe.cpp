// A test program: the real window shell with a small test page (page/) and a few
// commands. The page calls them, then reports what it saw; the program prints
// that as one line "FINDINGS {json}" and quits (with the code the page names).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/runtime.h"
#include "core/shell.h"
#include "shell/wx/run_window.h"

namespace {

using core::Args;
using core::Result;
using platform::Json;

Result echo(const Args& args, core::App&) { return args.raw("value"); }

Result fail(const Args&, core::App&) { return std::unexpected(std::string("/tmp/x: No space left on device")); }

// Emits from the task's worker thread, then answers.
Result ticks(const Args& args, core::App& app) {
  auto count = args.optional_u64("count");
  if (!count) return std::unexpected(count.error());
  for (std::uint64_t i = 0; i < count->value_or(0); ++i) app.shell.emit("tick", Json(i));
  return Json(count->value_or(0));
}

// Answers at once; its own thread emits afterwards.
Result spawn_events(const Args& args, core::App& app) {
  auto count = args.optional_u64("count").value_or(std::nullopt).value_or(0);
  std::thread([&shell = app.shell, count] {
    for (std::uint64_t i = 0; i < count; ++i) shell.emit("spawned", Json(i));
  }).detach();
  return Json("started");
}

Result home(const Args&, core::App&) {
  const char* value = std::getenv("HOME");
  return Json(value ? value : "");
}

Result report(const Args& args, core::App& app) {
  std::printf("FINDINGS %s\n", args.raw("findings").dump().c_str());
  std::fflush(stdout);
  auto code = args.optional_u64("code");
  app.shell.quit(code && *code ? static_cast<int>(**code) : 0);
  return Json(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // "--dialogs": the page opens dialogs for the test's driver to answer.
  const bool dialogs = argc > 1 && std::string_view(argv[1]) == "--dialogs";

  // Never hang a test run: give up after a minute.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(90));
    std::printf("FINDINGS {\"timeout\":true}\n");
    std::fflush(stdout);
    std::_Exit(3);
  }).detach();

  const std::vector<core::Command> table = {
      {"echo", core::Runs::main, echo},
      {"fail", core::Runs::main, fail},
      {"ticks", core::Runs::task, ticks},
      {"spawn_events", core::Runs::main, spawn_events},
      {"report", core::Runs::main, report},
      {"home", core::Runs::main, home},
      {"mode", core::Runs::main, [dialogs](const Args&, core::App&) -> Result { return Json(dialogs ? "dialogs" : "bridge"); }},
  };
  core::AppState state;
  core::Runtime runtime;
  core::WindowStart start{state, runtime, table,
                          [](core::App& app) { app.shell.emit("early", Json("before the page")); }};
  auto status = shell::wx::run_window(start);
  if (!status) {
    std::fprintf(stderr, "probe: %s\n", status.error().c_str());
    return 101;
  }
  return *status;
}
