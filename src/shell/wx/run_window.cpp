/*
 * Starts the launcher's window mode. It builds the generated application context on its own
 * large-stack thread and joins it, makes a WindowShell from the result and stores it in the start
 * record. It then drives wx by hand around a LauncherApp, whose OnInit opens the window and whose
 * OnExit tells the shell the loop is over. The exit code is read from the shell after the loop and
 * wx cleanup, and window_main ends the process with it.
 */
#include "shell/wx/run_window.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "platform/error.h"
#include "shell/wx/context.h"
#include "shell/wx/run_window_os.h"
#include "shell/wx/window_shell.h"

namespace shell::wx {
namespace {

constexpr std::size_t context_stack = 8 * 1024 * 1024;
constexpr const char* context_thread_name = "gen-app-context";  // at most 15 characters on Linux

// The worker thread writes result and the caller reads it only after pthread_join. Because result
// starts as an error, a thread that never sets it cannot read as a success.
struct ContextJob {
  const std::function<std::expected<AppContext, std::string>()>& build;
  std::expected<AppContext, std::string> result = std::unexpected(std::string("not built"));
};

void* context_thread(void* arg) {
  os::name_this_thread(context_thread_name);
  auto* job = static_cast<ContextJob*>(arg);
  job->result = job->build();
  return nullptr;
}

class LauncherApp final : public wxApp {
 public:
  explicit LauncherApp(WindowShell& shell) : m_shell(shell) {}

  bool OnInit() override {
    wxImage::AddHandler(new wxPNGHandler);
    return m_shell.open_window();
  }

  int OnExit() override {
    // OnExit is called both after a normal loop and after a failed OnInit in run_window, so the
    // shell's loop_ended runs either way.
    m_shell.loop_ended();
    return wxApp::OnExit();
  }

 private:
  WindowShell& m_shell;
};

}  // namespace

std::expected<AppContext, int> build_on_context_thread(
    const std::function<std::expected<AppContext, std::string>()>& build) {
  // job lives in this frame; the join below keeps it alive for the thread's whole run.
  ContextJob job{build};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The build runs on the new thread, so it gets a stack of context_stack (8 MiB) whatever this
  // thread's stack is.
  pthread_attr_setstacksize(&attr, context_stack);
  pthread_t thread;
  const int err = pthread_create(&thread, &attr, context_thread, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fputs(fmt::format("unable to create thread with 8MiB stack: {}\n", platform::system_text(err)).c_str(),
               stderr);
    return std::unexpected(101);
  }
  // Blocks until build has finished; only then is job.result read and its context moved out.
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fputs(
        fmt::format("the generated application context failed during creation: {}\n", job.result.error()).c_str(),
        stderr);
    return std::unexpected(101);
  }
  return std::move(*job.result);
}

std::expected<int, std::string> run_window(core::WindowStart& start) {
  auto context = build_on_context_thread([] { return build_context(page_assets()); });
  if (!context) return context.error();

  // start.shell owns the shell from here on. The reference kept in shell is what LauncherApp and
  // the final exit code use.
  auto built = std::make_unique<WindowShell>(std::move(*context), start);
  WindowShell& shell = *built;
  start.shell = std::move(built);

  // wx logs to standard error, never in a box.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  wxApp::SetInstance(new LauncherApp(shell));
  // The launcher's own arguments are not the toolkit's business.
  char program[] = "quorvane2-recomp";
  char* argv[] = {program, nullptr};
  int argc = 1;
  // wxEntryStart only initialises wx, so OnInit, OnRun and OnExit are called by hand below.
  if (!wxEntryStart(argc, argv)) {
    return std::unexpected(std::string(os::window_system_failed()));
  }
  // A failed OnInit still gets OnExit and wxEntryCleanup, so the shell and wx are torn down before
  // the error returns.
  if (!wxTheApp->CallOnInit()) {
    wxTheApp->OnExit();
    wxEntryCleanup();
    return std::unexpected(std::string("the window could not be created"));
  }
  wxTheApp->OnRun();
  wxTheApp->OnExit();
  wxEntryCleanup();
  // quit and restart set this code before closing the window; a window closed any other way leaves
  // it at 0.
  return shell.exit_code();
}

std::expected<int, std::string> window_main(core::WindowStart& start) {
  auto status = run_window(start);
  if (!status) return status;
  // The process ends here, with the launcher still whole: the threads that
  // watch a game, a rebuild or an install still running end with it, so a
  // closed window never waits for them.
  std::exit(*status);
}

}  // namespace shell::wx
