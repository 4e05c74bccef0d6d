// A test program: the real window shell with a small test page (page/) and a few
// commands. The page calls them, then reports what it saw; the program prints
// that as one line "FINDINGS {json}" and quits (with the code the page names).
// Modes: none (the bridge), "--dialogs", "--restart".

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>

#include "core/app_state.h"
#include "core/runtime.h"
#include "core/shell.h"
#include "graphics/png.h"
#include "platform/files.h"
#include "platform/try.h"
#include "shell/wx/run_window.h"
#include "watchdog.h"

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

// Sets the window's icon as the Dock icon is set: to a decoded PNG file, or the default without one.
Result dock_icon(const Args& args, core::App& app) {
  Q2_TRY(auto path, args.optional_text("path"));
  std::optional<platform::RgbaImage> picture;
  if (path) {
    auto bytes = platform::read_file(*path);
    if (!bytes) return std::unexpected(bytes.error().text);
    Q2_TRY(picture, graphics::decode_png(*bytes));
  }
  if (auto error = app.shell.set_dock_icon(picture)) return std::unexpected(*error);
  return Json(nullptr);
}

Result icon_files(const Args&, core::App&) { return Json({{"png", Q2_ICON_PNG}}); }

// Whether the shell gave its window a menu bar.
Result menu_bar(const Args&, core::App&) {
  auto* frame = dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow());
  if (frame == nullptr) return std::unexpected(std::string("no window"));
  return Json(frame->GetMenuBar() != nullptr);
}

// The first instance starts a new one and quits; the new one answers who it follows.
Result restart_once(const Args&, core::App& app) {
  const std::filesystem::path marker = std::filesystem::path(std::getenv("HOME")) / "probe-restarted";
  if (!std::filesystem::exists(marker)) {
    std::ofstream(marker) << getpid();
    app.shell.restart();
    return Json("restarting");
  }
  long previous = 0;
  std::ifstream(marker) >> previous;
  return Json({{"previous", previous}, {"pid", getpid()}});
}

// A thread that keeps calling the shell while the window closes and after its loop has ended.
struct Storm {
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> wait_answer{true};
  std::atomic<std::uint64_t> emitted{0};
};
Storm storm;

Result start_storm(const Args&, core::App& app) {
  storm.started = true;
  std::thread([&shell = app.shell] {
    while (shell.post_to_main([] {})) {
      shell.emit("storm", Json(storm.emitted++));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop is gone: these neither hang nor crash, and change nothing.
    storm.wait_answer = core::run_on_main_and_wait(shell, [] {});
    shell.emit("storm", Json("late"));
    shell.quit(9);
    storm.finished = true;
  }).detach();
  return Json(nullptr);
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
  // "--dialogs": the page opens dialogs for the test's driver to answer;
  // "--restart": the page restarts the launcher once.
  const std::string_view flag = argc > 1 ? argv[1] : "";
  const std::string mode = flag.starts_with("--") ? std::string(flag.substr(2)) : "bridge";

  probe::give_up_after(std::chrono::seconds(90));

  const std::vector<core::Command> table = {
      {"echo", core::Runs::main, echo},
      {"fail", core::Runs::main, fail},
      {"ticks", core::Runs::task, ticks},
      {"spawn_events", core::Runs::main, spawn_events},
      {"report", core::Runs::main, report},
      {"home", core::Runs::main, home},
      {"dock_icon", core::Runs::main, dock_icon},
      {"icon_files", core::Runs::main, icon_files},
      {"menu_bar", core::Runs::main, menu_bar},
      {"restart_once", core::Runs::main, restart_once},
      {"storm", core::Runs::main, start_storm},
      {"mode", core::Runs::main, [mode](const Args&, core::App&) -> Result { return Json(mode); }},
  };
  core::AppState state;
  core::Runtime runtime;
  const core::Hooks hooks;
  core::WindowStart start{state, runtime, table, hooks,
                          [](core::App& app) { app.shell.emit("early", Json("before the page")); }};
  auto status = shell::wx::run_window(start);
  if (!status) {
    std::fprintf(stderr, "probe: %s\n", status.error().c_str());
    return 101;
  }
  if (storm.started) {
    for (int i = 0; i < 3000 && !storm.finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("AFTER %s\n", Json({{"finished", storm.finished.load()},
                                    {"waitAnswer", storm.wait_answer.load()},
                                    {"emitted", storm.emitted.load()}})
                                  .dump()
                                  .c_str());
    std::fflush(stdout);
  }
  return *status;
}
