/*
 * Runs the windowless setup from start to end. It checks the given copy and takes the setup lock,
 * then refuses when the game or a rebuild is running or the install folder is a git checkout. Next
 * it makes sure the command line tools, build tools and a Python exist, spawns the rebuild script
 * and follows its output. A Setup value carries the state shared by every stage: the writer,
 * reporter, step tracker, the lock, the last output lines, and the failing check names and error
 * messages taken from the script. Each stage returns a Failure, with Failure{0} meaning success,
 * and prepare_main turns any other one into a closing line and an exit code.
 */
#include "prepare/setup_mode.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "core/paths.h"
#include "core/reaper.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "game_install/install.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/self.h"
#include "platform/utf8.h"
#include "prepare/build_tools.h"
#include "prepare/busy.h"
#include "prepare/copy_check.h"
#include "prepare/installs.h"
#include "prepare/rebuild.h"
#include "prepare/steps.h"
#include "tools/tools.h"

namespace prepare {
namespace {

namespace fs = std::filesystem;

// At most this many echoed script lines are kept for classify; older ones are dropped from the
// front.
constexpr std::size_t tail_lines = 400;
// How long follow_script waits for a line before refreshing the progress anyway, so the time
// estimate keeps moving during a silent step.
constexpr auto line_wait = std::chrono::seconds(5);
// The script's work fills the overall progress from 0.06 to 0.99: a tracker fraction of 0.5 shows
// as 0.06 + 0.93 × 0.5 = 0.525. The start matches the progress set just before the spawn.
constexpr double script_start = 0.06;
constexpr double script_share = 0.99 - 0.06;

/// The state of one run.
struct Setup {
  Out out;
  Reporter reporter;
  StepTracker tracker;
  // Filled only once run takes the lock; prepare_main treats its absence as a run whose log was
  // never opened.
  std::optional<LockHeld> lock;
  // Kept at tail_lines entries at most by take_script_line.
  std::deque<std::string> tail;
  // Names taken from "CHECK fail <name>" lines and handed to classify.
  std::vector<std::string> missing;
  // Messages taken from ERROR lines; the last one becomes the failure message.
  std::vector<std::string> errors;
  // Owns the readers of a child's output and the reapers of the children
  // nobody waits for (Apple's installer, a child whose output could not be
  // read); each has a thread of its own, not one of the pools. Its end does not
  // wait for those children: one still running is left to the system when the
  // mode exits.
  core::Runtime runtime{1, 1};

  void progress(double fraction, std::string_view text) { say_progress(out, reporter, fraction, text); }
  void progress_always(double fraction, std::string_view text) { out.say(reporter.update_always(fraction, text)); }
  // Reports the message and hands the class back, so every stage can end with return
  // setup.fail(...).
  Failure fail(Failure failure, std::string_view message) {
    say_failure(out, reporter, message);
    return failure;
  }

  /// The first running or failed step in plan order, else the current one.
  std::optional<std::string> stage() const {
    // Scans in plan order so the earliest unfinished step is named, even when a later PROGRESS
    // line has moved current on.
    for (const auto& step : tracker.steps()) {
      if (step.state == StepState::running || step.state == StepState::error) return step.id;
    }
    // With no step running or failed (all done, or nothing planned yet), falls back to the latest
    // PROGRESS step, which may be none.
    return tracker.current();
  }

  void show_script_progress(double t) {
    // Clamped so a stray tracker value cannot push the bar outside the script's share.
    const double f = std::clamp(tracker.fraction(t), 0.0, 1.0);
    const auto current = stage();
    progress(script_start + script_share * f,
             stage_text(current ? std::optional<std::string_view>(*current) : std::nullopt));
  }

  void take_script_line(std::string_view line, double t) {
    // Colour sequences are removed first, since the tracker and the word matching expect plain
    // text.
    const std::string clean = strip_esc(line);
    tracker.feed(clean, t);
    const auto words = platform::words(clean);
    // A line such as "CHECK fail toolkit" records "toolkit"; CHECK lines with fewer words are
    // ignored.
    if (words.size() >= 3 && words[0] == "CHECK" && words[1] == "fail") missing.emplace_back(words[2]);
    // ERROR needs three words or more. error_message then keeps everything after the second space,
    // dropping the tag and the step id.
    if (words.size() >= 3 && words[0] == "ERROR") errors.push_back(error_message(clean));
    // The echoed form, not the raw line, goes both to the output and into the tail, so classify
    // sees the same text the user saw.
    std::string echo = log_line(clean);
    out.say(echo);
    tail.push_back(std::move(echo));
    if (tail.size() > tail_lines) tail.pop_front();
  }

  /// A run that ended before it took the setup lock still leaves its lines in
  /// the setup log, taking the lock just for that; while another setup holds
  /// it, that setup's log stays as it is.
  void log_early_end() {
    const LockResult lock = take_lock();
    // Opening the log also writes the lines Out held back since the run began, including the
    // closing line.
    if (std::holds_alternative<LockHeld>(lock)) out.open_log();
  }

  /// The part after the second single blank.
  static std::string error_message(std::string_view line) {
    // Example: "ERROR ppu translation failed" gives "translation failed". A line with fewer than
    // two spaces gives an empty message.
    auto first = line.find(' ');
    if (first == std::string_view::npos) return {};
    auto second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return {};
    return std::string(line.substr(second + 1));
  }
};

/// Reads the script's lines until both its streams have ended, keeping the
/// progress moving while it is silent. None when the loop ran to its end.
std::optional<Failure> follow_script(Setup& setup, platform::Child& child) {
  auto lines = child_lines(child, setup.runtime);
  const auto started = std::chrono::steady_clock::now();
  // Without readers nobody would wait for the child, so it is handed to a background reaper before
  // the failure is reported.
  if (!lines) {
    core::reap_in_background(setup.runtime, child.pid);
    return setup.fail(Failure::launcher, fmt::format("Couldn't read the rebuild's output: {}", lines.error()));
  }
  std::string line;
  while (true) {
    // Gives a line, a timeout after line_wait, or the end, which comes only once both streams have
    // closed and every line has been taken.
    const auto got = lines->next(line, line_wait);
    if (got == ChildLines::Got::ended) return std::nullopt;
    // Seconds since reading began, used both as the start time of steps and for the tracker's time
    // estimate.
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (got == ChildLines::Got::line) setup.take_script_line(line, t);
    // Also runs on a timeout, so the progress rises while the script says nothing.
    setup.show_script_progress(t);
  }
}

Failure success(Setup& setup, const fs::path& install_dir) {
  // The settings are reloaded from file and the install folder is set to the one just built into,
  // so the check looks at what was actually built.
  core::Settings settings = core::load_settings_file();
  settings.install_dir = platform::path_text(install_dir);
  // A zero exit status is not enough: the built install must be found before anything is recorded.
  if (auto built = game_install::built_install(settings); !built) {
    return setup.fail(Failure::build, fmt::format("The rebuild ended, but the game isn't there: {}", built.error()));
  }
  // The settings are written only after the install was found.
  if (auto written = core::write_settings(settings); !written) {
    return setup.fail(Failure::launcher,
                      fmt::format("Couldn't remember the install in the launcher's settings: {}", written.error()));
  }
  setup.progress_always(1, "Ready to play");
  // Failure{0} is the success value that prepare_main checks for.
  return Failure{0};
}

Failure script_failed(Setup& setup, int status) {
  const auto stage = setup.stage();
  // Copied into a vector because classify takes one.
  const std::vector<std::string> tail(setup.tail.begin(), setup.tail.end());
  const Failure failure = classify(status, setup.missing, stage, tail);
  // The script's own last ERROR message is preferred; otherwise the stage and status are named,
  // e.g. "Compiling the game (the other long step) failed (code 1)."
  const std::string message =
      !setup.errors.empty()
          ? setup.errors.back()
          : fmt::format("{} failed (code {}).",
                        stage_text(stage ? std::optional<std::string_view>(*stage) : std::nullopt), status);
  setup.fail(failure, message);
  setup.out.say(fmt::format("The setup's log: {}", platform::path_text(setup_log_path())));
  return failure;
}

/// The run up to its result: Failure{0} on success.
Failure run(Setup& setup, const std::optional<std::string>& copy) {
  setup.progress(0, "Checking your copy of the game");
  // The copy is checked before the lock, so a missing or rejected copy fails without emptying the
  // setup log; log_early_end writes its lines later.
  if (!copy) return setup.fail(Failure::copy, "No copy of the game given: --game <your quORVANE 2 QZRV41729 folder>.");
  auto accepted = check_copy(*copy);
  if (!accepted) return setup.fail(Failure::copy, accepted.error());
  const fs::path game_dir = accepted->game_dir;
  setup.out.say(fmt::format("Your copy: {} (QZRV41729, version {})", platform::path_text(game_dir), accepted->version));

  // A lock that could not be written is the launcher's failure and a held one is busy; only
  // LockHeld lets the run go on.
  auto lock = take_lock();
  if (auto* failed = std::get_if<LockFailed>(&lock)) {
    return setup.fail(Failure::launcher, fmt::format("Couldn't write the launcher's folder: {}", failed->message));
  }
  if (std::holds_alternative<LockBusy>(lock)) {
    return setup.fail(Failure::busy, "Another setup of quORVANE 2 is already running.");
  }
  // Stored in Setup so the lock stays held for the rest of the run and through prepare_main's
  // closing line.
  setup.lock = std::move(std::get<LockHeld>(lock));
  // Only the lock holder may empty and write the setup log.
  setup.out.open_log();

  // These checks come after the lock, so their failures land in the freshly opened log.
  if (game_running()) return setup.fail(Failure::busy, "quORVANE 2 is running: close it, then set it up again.");
  if (rebuild_running()) {
    return setup.fail(Failure::busy,
                      "A rebuild of quORVANE 2 is running (the launcher's Install / rebuild, or a terminal): wait for "
                      "it, then try again.");
  }

  const core::Settings settings = core::load_settings_file();
  fs::path install_dir(std::string(platform::trim(settings.install_dir)));
  // A blank or all-space setting falls back to the default install folder.
  if (install_dir.empty()) install_dir = core::default_install_dir();
  std::error_code ec;
  // symlink_status judges a .git link itself without following it. An error leaves the type none,
  // which is treated as absent, just like not_found.
  const auto git = fs::symlink_status(install_dir / ".git", ec).type();
  if (git != fs::file_type::not_found && git != fs::file_type::none) {
    return setup.fail(Failure::launcher,
                      fmt::format("The launcher's install folder is a development checkout ({}): the setup builds "
                                  "only into an install folder. Pick one in the launcher (Advanced > Install / "
                                  "rebuild).",
                                  platform::path_text(install_dir)));
  }
  if (auto remembered = remember_copy(game_dir); !remembered) {
    return setup.fail(Failure::launcher,
                      fmt::format("Couldn't remember the copy in the launcher's settings: {}", remembered.error()));
  }

  setup.progress_always(0.01, "Checking Apple's Command Line Tools");
  if (!tools::clt_installed()) {
    // install_clt's result picks the sentence: true tells the user to finish the installer that
    // opened, false to run the command themselves.
    return setup.fail(Failure::missing,
                      install_clt(setup.runtime)
                          ? "Apple's Command Line Tools are needed: finish their installer (it just opened), then set "
                            "the game up again."
                          : "Apple's Command Line Tools are needed: run xcode-select --install in Terminal, then set "
                            "the game up again.");
  }
  const auto script = tools::rebuild_script_in(resource_dir());
  if (!script)
    return setup.fail(Failure::launcher,
                      "rebuild.py isn't in the launcher (the app may be damaged): download it again.");
  // build_tools reports its own failure and returns its class; none means the tools are ready.
  if (auto failed = build_tools(setup.out, setup.reporter, setup.runtime, *script)) return *failed;
  const auto python = tools::find_python();
  if (!python) {
    return setup.fail(Failure::missing,
                      "No Python 3 to run the rebuild: install the Command Line Tools (xcode-select --install).");
  }

  RebuildRequest request;
  request.games = {platform::path_text(game_dir)};
  request.out = platform::path_text(install_dir);
  const platform::Command command = rebuild_command(*python, *script, request);
  setup.progress_always(0.06, "Checking what the build needs");
  // This echoed line is formatted here from the same values, separately from the Command built by
  // rebuild_command.
  setup.out.say(fmt::format("$ {} -u {} --game {} --out {}", platform::path_text(*python), platform::path_text(*script),
                            request.games.front(), request.out));
  auto child = platform::spawn(command);
  if (!child) {
    return setup.fail(Failure::launcher, fmt::format("Couldn't start the rebuild: {}: {}", platform::path_text(*python),
                                                     child.error().text));
  }
  // A failure here means the child was already handed to a reaper, so it must not also be waited
  // for below.
  if (auto failed = follow_script(setup, *child)) return *failed;
  // The exit status is collected only after both streams have ended.
  const int status = platform::wait_exit(child->pid);
  return status == 0 ? success(setup, install_dir) : script_failed(setup, status);
}

}  // namespace

// Resolves links, then goes two levels up from the executable: for …/Contents/MacOS/app that gives
// …/Contents/Resources. Any failure along the way gives none.
std::optional<fs::path> resource_dir() {
  auto exe = platform::executable_path();
  if (!exe) return std::nullopt;
  std::error_code ec;
  const fs::path canonical = fs::canonical(*exe, ec);
  if (ec) return std::nullopt;
  const fs::path resources = canonical.parent_path().parent_path() / "Resources";
  if (!fs::is_directory(resources, ec)) return std::nullopt;
  return resources;
}

int prepare_main(const std::optional<std::string>& copy) {
  // Write errors are ignored: a reader that went away must not end the run.
  std::signal(SIGPIPE, SIG_IGN);
  Setup setup;
  const Failure result = run(setup, copy);
  // Success writes no closing line.
  if (result == Failure{0}) return 0;
  setup.out.say(fmt::format("Exit code {}: {}", exit_code(result), closing_text(result)));
  // A run that ended before taking the lock still gets its lines, the closing one included, into
  // the setup log when no other setup holds it.
  if (!setup.lock) setup.log_early_end();
  return exit_code(result);
}

}  // namespace prepare
