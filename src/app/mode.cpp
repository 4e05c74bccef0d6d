/*
 * Chooses how the launcher runs from its arguments, and reads path options. "--prepare" after the
 * program name wins and means setup; otherwise "--play" together with the launcher flag means
 * direct play, and anything else opens the window. Each mode carries the "--game" path when one is
 * given.
 */
#include "app/mode.h"

#include <algorithm>

#include "app/requested.h"

namespace app {

StartMode mode(const std::vector<std::string>& args, bool launcher_flag) {
  auto copy = path_arg(args, "--game");
  bool setup = args.size() > 1 && std::find(args.begin() + 1, args.end(), "--prepare") != args.end();
  if (setup) return {StartKind::setup, std::move(copy)};
  if (launcher_flag && requested(args)) return {StartKind::direct_play, std::move(copy)};
  return {StartKind::window, std::move(copy)};
}

std::optional<std::string> path_arg(const std::vector<std::string>& args, std::string_view option) {
  const std::string prefix = std::string(option) + "=";
  // Starts at 1 to skip the program name: {"prog", "--game", "/x"} gives "/x", while {"prog",
  // "--game="} or a trailing "--game" gives none.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.starts_with(prefix)) {
      std::string value = arg.substr(prefix.size());
      if (value.empty()) return std::nullopt;
      return value;
    }
    if (arg == option) {
      if (i + 1 >= args.size() || args[i + 1].empty()) return std::nullopt;
      return args[i + 1];
    }
  }
  return std::nullopt;
}

}  // namespace app
