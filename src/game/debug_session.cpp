/*
 * Keeps the record of a debug-mode game session in its report folder: events are appended with a
 * timestamp, and once the game has started one thread writes the system facts while a ticker
 * records a tick each interval until the session stops being live. At the end the wait status
 * becomes an exit event. After an abnormal end the user did not ask for, the system's crash folder
 * is polled for the game's report. The pacing lives in atomics that set_timing replaces and timing
 * reads.
 */
#include "game/debug_session.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "core/app.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "core/paths.h"
#include "core/runtime.h"
#include "game_install/install.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"
#include "report/capture.h"
#include "report/events.h"
#include "report/folders.h"
#include "report/system_info.h"

namespace game::debug {
namespace {

namespace fs = std::filesystem;

// The pacing, which tests change between sessions. Atomics have nothing to
// destroy, so a ticker still running while the process ends can read them.
constinit std::atomic<std::chrono::milliseconds::rep> tick_ms{Timing{}.tick.count()};
constinit std::atomic<unsigned> crash_report_tries{Timing{}.crash_report_tries};
constinit std::atomic<std::chrono::milliseconds::rep> crash_report_retry_ms{Timing{}.crash_report_retry.count()};

// Each field is read on its own, so a ticker already running picks up new pacing at its next
// sleep.
Timing timing() {
  return {std::chrono::milliseconds(tick_ms.load()), crash_report_tries.load(),
          std::chrono::milliseconds(crash_report_retry_ms.load())};
}

/// Whether `report` is still the live session's folder.
bool still_live(core::AppState& state, const fs::path& report) {
  auto session = state.session.lock();
  // False when there is no session, when it is no longer live, or when a newer start has given it
  // another folder; any of these ends the ticker.
  return *session && (*session)->live && (*session)->report_dir == report;
}

bool trigger_exists(const fs::path& report) {
  struct stat facts {};
  return ::stat((report / ".dump-now").c_str(), &facts) == 0;
}

void run_ticker(core::AppState& state, const fs::path& report) {
  bool had_trigger = false;
  for (;;) {
    // It sleeps before the first check, so the first tick comes one interval after the start.
    std::this_thread::sleep_for(timing().tick);
    if (!still_live(state, report)) return;
    const bool has_trigger = trigger_exists(report);
    // A "taken" event marks a tick where the .dump-now file seen at the previous tick is gone; the
    // tick event follows either way.
    if (had_trigger && !has_trigger) session_event(report, "taken", "");
    session_event(report, "tick", "");
    had_trigger = has_trigger;
  }
}

/// "code=N", "signal=N" or "unknown" for a raw wait status.
std::string end_detail(bool waited, int status) {
  const int signal = status & 0x7f;
  // In the usual wait-status layout the low seven bits hold the ending signal, and 0x7f means
  // stopped. For example 0x0100 gives "code=1", 11 gives "signal=11", and 0x137f or a failed wait
  // gives "unknown".
  if (waited && signal == 0) return fmt::format("code={}", (status >> 8) & 0xff);
  if (waited && signal != 0x7f) return fmt::format("signal={}", signal);
  return "unknown";
}

bool user_stopped(const fs::path& report) {
  // An events file that cannot be read counts as no stop, so the crash look-up goes ahead.
  auto text = platform::read_regular_file(report / "events.tsv", 64 * 1024 * 1024);
  return text && text->find("\tstop\t") != std::string::npos;
}

}  // namespace

std::expected<fs::path, std::string> create_report(std::uint64_t now) {
  // "YYYY-MM-DD HH:MM:SS" becomes "YYYYMMDD-HHMMSS".
  std::string name;
  for (char c : core::utc_text(now)) {
    if (c == ' ') name += '-';
    else if (c != '-' && c != ':') name += c;
  }
  return report::create(report::reports_dir(), name);
}

core::EnvPairs report_env(const fs::path& report) { return report::env(report); }

void session_event(const fs::path& report, std::string_view kind, std::string_view detail) {
  const std::uint64_t ms = core::now_millis();
  (void)report::event(report, ms, core::utc_text(ms / 1000), kind, detail);
}

void session_started(core::App& app, const fs::path& report, int pid, const game_install::InstallInfo& install,
                     const core::EnvPairs& env, std::uint64_t start) {
  session_event(report, "start", fmt::format("pid={}", pid));
  // The game already runs; a session without its threads would be a lie.
  core::start_thread_or_abort(app.runtime, [report, install, env, start] {
    (void)platform::write_file(report / "system.txt", report::system_info(install, env, start));
  });
  core::start_thread_or_abort(app.runtime, [&state = app.state, report] { run_ticker(state, report); });
}

void session_exit(const fs::path& report, bool waited, int status, std::uint64_t start) {
  const std::string detail = end_detail(waited, status);
  session_event(report, "exit", detail);
  // A clean exit, an unknown end or a stop the user asked for skips the crash look-up.
  if (detail == "unknown" || detail == "code=0" || user_stopped(report)) return;

  const Timing pace = timing();
  const fs::path crash_folder = core::home_dir() / "Library/Logs/DiagnosticReports";
  // With the default pacing this tries 20 times, a second apart, so it can hold its thread for
  // about 20 seconds. Once a report is found it returns, whether or not the copy worked.
  for (unsigned attempt = 0; attempt < pace.crash_report_tries; ++attempt) {
    if (auto found = report::find_crash_report(crash_folder, "Quorvane2Recomp", start)) {
      if (platform::copy_regular_file(*found, report / "crash.ips")) {
        session_event(report, "crash-report", "file=" + platform::path_text(found->filename()));
      }
      return;
    }
    std::this_thread::sleep_for(pace.crash_report_retry);
  }
}

void set_timing(Timing timing) {
  tick_ms = timing.tick.count();
  crash_report_tries = timing.crash_report_tries;
  crash_report_retry_ms = timing.crash_report_retry.count();
}

}  // namespace game::debug
