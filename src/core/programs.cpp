#include "core/programs.h"

#include "platform/utf8.h"

namespace core {

std::optional<std::string> command_stdout(platform::Command command) {
  command.out = platform::Output::pipe();
  command.err = platform::Output::discard();
  auto captured = platform::run_capture(std::move(command));
  if (!captured || captured->code != 0 || !platform::is_utf8(captured->out)) return std::nullopt;
  return std::move(captured->out);
}

std::string command_line(std::string_view program, std::string_view arg1, std::optional<std::string_view> arg2) {
  platform::Command command{std::string(program), {std::string(arg1)}};
  if (arg2) command.args.emplace_back(*arg2);
  auto out = command_stdout(std::move(command));
  return out ? std::string(platform::trim(*out)) : std::string();
}

bool process_running(std::string_view name) {
  platform::Command command{"pgrep", {"-x", std::string(name)}};
  auto code = platform::run_wait(command);
  return code && *code == 0;
}

bool game_process_running() { return process_running("Quorvane2Recomp"); }

}  // namespace core
