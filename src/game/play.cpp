/*
 * Starts the built game, stores its process id in shared state, and hands the child to a watcher
 * that clears that id and reports the exit. start_game does every fallible step while holding the
 * game_pid lock, so a second start sees the stored id. play then publishes the log path and, for a
 * debug start, the session before watching. game_ended marks the session no longer live, emits
 * game-exit, and then either records the exit in the report or quits the app after a clean exit.
 */
#include "game/play.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "core/app.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/watched_child.h"
#include "game/debug_session.h"
#include "game/game_command.h"
#include "game/game_log.h"
#include "game_install/install.h"
#include "platform/try.h"
#include "platform/unique_fd.h"
#include "platform/utf8.h"
#include "saves/backup.h"

namespace game {
namespace {

namespace fs = std::filesystem;

/// A game whose process runs and whose id is stored, not yet watched.
struct Started {
  core::WatchedChild child;
  fs::path log;
  std::optional<fs::path> report;
  game_install::InstallInfo install;
  core::EnvPairs env;
  saves::BackupOutcome backup;
};

/// Everything up to storing the process id, under the `game_pid` lock.
std::expected<Started, std::string> start_game(core::AppState& state, bool diagnostic) {
  // The lock is held until start_game returns, so the running check and the store of the new pid
  // cannot interleave with another start; every early return releases it with nothing stored.
  auto running = state.game_pid.lock();
  if (*running) return std::unexpected("the game is already running");

  // Settings are read from the settings file anew on each start.
  const core::Settings settings = core::load_settings_file();
  Q2_TRY(auto install, game_install::built_install(settings));
  std::optional<fs::path> report;
  if (diagnostic) {
    Q2_TRY(report, debug::create_report(core::now_secs()));
  }
  Q2_TRY(auto log_path, game_log_file(report));
  Q2_TRY(auto log, open_game_log(log_path));
  // A failed backup does not stop the start; its outcome is carried through to the answer as an id
  // or an error.
  auto backup = saves::backup_saves(settings);

  auto [command, env] = game_command(settings, install, report);
  // Both output streams point at the log's descriptors, which stay open in this frame until after
  // the child has started.
  command.out = platform::Output::file(log.out.get());
  command.err = platform::Output::file(log.err.get());
  auto child = core::WatchedChild::start(std::move(command));
  if (!child) return std::unexpected(fmt::format("{}: {}", install.run_sh, child.error().text));

  *running = child->pid();
  return Started{std::move(*child),  std::move(log_path), std::move(report),
                 std::move(install), std::move(env),      std::move(backup)};
}

/// The waiter's work after the game ended and its id was cleared.
void game_ended(core::App& app, const std::optional<fs::path>& report, std::uint64_t start, core::ChildExit exit) {
  {
    auto session = app.state.session.lock();
    // Clearing live stops stop_game from writing a stop event for a game that has already ended.
    if (*session) (*session)->live = false;
  }
  app.shell.emit(core::events::game_exit, exit.code);
  if (report) {
    debug::session_exit(*report, exit.waited, exit.status, start);
    app.shell.emit(core::events::report_changed, nullptr);
  } else if (exit.code == 0 && app.state.exit_with_game.get()) {
    app.shell.quit(0);
  }
}

}  // namespace

platform::Json to_json(const PlayStarted& started) {
  auto text_or_null = [](const std::optional<std::string>& text) {
    // Absent texts become JSON null rather than empty strings.
    return text ? platform::Json(*text) : platform::Json(nullptr);
  };
  return {{"log", started.log},
          {"backup", text_or_null(started.backup)},
          {"backupError", text_or_null(started.backup_error)},
          {"report", text_or_null(started.report)}};
}

std::expected<PlayStarted, std::string> play(core::App& app, bool diagnostic) {
  // The update check comes before start_game takes any lock.
  if (app.state.updating.get()) return std::unexpected("the app is updating: wait for it to finish");
  Q2_TRY(auto started, start_game(app.state, diagnostic));
  const int pid = started.child.pid();

  app.state.game_log.set(started.log);
  // The same start time goes to the report both when the session starts and when it exits.
  const std::uint64_t start = core::now_secs();
  if (started.report) {
    app.state.session.set(core::Session{*started.report, true});
    debug::session_started(app, *started.report, pid, started.install, started.env, start);
  }

  core::ChildWatch watch;
  // Both callbacks hold references into app, so app must outlive the watch.
  watch.ended = [&state = app.state] { state.game_pid.set(std::nullopt); };
  watch.exited = [&app, report = started.report, start](core::ChildExit exit) { game_ended(app, report, start, exit); };
  // On failure the session is replaced by a copy with live false, so stop_game writes no event
  // into its report.
  if (auto watched = std::move(started.child).watch(std::move(watch), app.runtime); !watched) {
    // The child was killed and reaped; nothing will clear what it left behind.
    app.state.game_pid.set(std::nullopt);
    if (started.report) app.state.session.set(core::Session{*started.report, false});
    return std::unexpected(watched.error().text);
  }

  // Paths become text for the page's answer; the backup id and error are moved across as they are.
  PlayStarted answer;
  answer.log = platform::path_text(started.log);
  answer.backup = std::move(started.backup.id);
  answer.backup_error = std::move(started.backup.error);
  if (started.report) answer.report = platform::path_text(*started.report);
  return answer;
}

void stop_game(core::AppState& state) {
  auto running = state.game_pid.lock();
  if (!*running) return;
  {
    auto session = state.session.lock();
    if (*session && (*session)->live) debug::session_event((*session)->report_dir, "stop", "");
  }
  core::kill_tree(**running);
}

}  // namespace game
