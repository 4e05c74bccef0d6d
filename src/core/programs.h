#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace core {

/// Runs the command (stdin closed, stdout captured, stderr discarded) and answers
/// its output only when it ran, exited 0 and wrote valid UTF-8 of at most
/// `max_bytes` (past that it is killed). A helper it leaves running that holds
/// its output holds up nothing (see `platform::run_capture`).
std::optional<std::string> command_stdout(platform::Command command, std::size_t max_bytes);

/// The trimmed output of `program arg1 [arg2]` (looked up on the PATH), or "".
std::string command_line(std::string_view program, std::string_view arg1, std::optional<std::string_view> arg2 = {});

/// Whether `pgrep -x name` finds a process.
bool process_running(std::string_view name);

/// Whether a process named like the built game runs, started from anywhere.
bool game_process_running();

}  // namespace core
