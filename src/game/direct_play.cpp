#include "game/direct_play.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "core/settings.h"
#include "game/game_command.h"
#include "game/game_log.h"
#include "game_install/install.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "prepare/busy.h"
#include "prepare/copy_check.h"
#include "prepare/setup_failure.h"
#include "saves/backup.h"

namespace game {
namespace {

using prepare::Failure;

void say(std::string_view text) { std::fputs(fmt::format("[launcher] --play: {}\n", text).c_str(), stderr); }

int fail(Failure failure, std::string_view text) {
  say(text);
  return prepare::exit_code(failure);
}

constexpr std::string_view setup_or_rebuild = "a setup or a rebuild of the game is running";

/// A given copy is checked and remembered; nothing here stops the start.
void take_copy(const std::string& copy) {
  auto accepted = prepare::check_copy(copy);
  if (!accepted) {
    say(fmt::format("--game {}: {}", copy, accepted.error()));
    return;
  }
  if (auto remembered = prepare::remember_copy(accepted->game_dir); !remembered) say(remembered.error());
}

}  // namespace

int play_direct(const std::optional<std::string>& copy) {
  if (copy) take_copy(*copy);

  if (prepare::game_running()) return fail(Failure::busy, "the game is already running");
  // Only a test: the lock is closed again at once (a failure to take it is not "busy").
  if (std::holds_alternative<prepare::LockBusy>(prepare::take_lock())) return fail(Failure::busy, setup_or_rebuild);
  if (prepare::rebuild_running()) return fail(Failure::busy, setup_or_rebuild);

  const core::Settings settings = core::load_settings_file();
  auto install = game_install::built_install(settings);
  if (!install) return fail(Failure::not_built, install.error());
  auto log_path = game_log_file(std::nullopt);
  if (!log_path) return fail(Failure::launcher, log_path.error());
  auto log = open_game_log(*log_path);
  if (!log) return fail(Failure::launcher, fmt::format("{}: {}", platform::path_text(*log_path), log.error()));

  if (auto backup = saves::backup_saves(settings); backup.error) {
    say(fmt::format("the save backup failed: {}", *backup.error));
  }

  auto command = game_command(settings, *install, std::nullopt).command;
  command.out = platform::Output::file(log->out.get());
  command.err = platform::Output::file(log->err.get());
  // The game takes the launcher's place for the program that started it, in
  // its process group, so that group's signals (a terminal's Ctrl-C) reach it.
  command.new_process_group = false;
  say(fmt::format("starting the game, log {}", platform::path_text(*log_path)));
  std::fflush(nullptr);
  const platform::Error failed = platform::exec_replace(command);
  return fail(Failure::launcher, fmt::format("{}: {}", install->run_sh, failed.text));
}

}  // namespace game
