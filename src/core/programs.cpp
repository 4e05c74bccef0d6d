/*
 * Runs system tools and reads their results. command_stdout keeps the captured stdout only on exit
 * 0 with valid UTF-8 within the byte limit, command_line builds a one- or two-argument call on it
 * and trims the answer, and process_running asks pgrep for an exact name.
 */
#include "core/programs.h"

#include "platform/utf8.h"

namespace core {
namespace {

// One line of a system tool: a version, a model or processor name, a number.
constexpr std::size_t line_max_bytes = 64 * 1024;

}  // namespace

std::optional<std::string> command_stdout(platform::Command command, std::size_t max_bytes) {
  command.out = platform::Output::pipe();
  command.err = platform::Output::discard();
  auto captured = platform::run_capture(std::move(command), max_bytes);
  if (!captured || captured->too_long || captured->code != 0 || !platform::is_utf8(captured->out)) return std::nullopt;
  return std::move(captured->out);
}

std::string command_line(std::string_view program, std::string_view arg1, std::optional<std::string_view> arg2) {
  platform::Command command{std::string(program), {std::string(arg1)}};
  if (arg2) command.args.emplace_back(*arg2);
  auto out = command_stdout(std::move(command), line_max_bytes);
  return out ? std::string(platform::trim(*out)) : std::string();
}

bool process_running(std::string_view name) {
  platform::Command command{"pgrep", {"-x", std::string(name)}};
  auto code = platform::run_wait(command);
  // A failed run or any nonzero exit, pgrep's no-match included, counts as not running.
  return code && *code == 0;
}

bool game_process_running() { return process_running("Quorvane2Recomp"); }

}  // namespace core
