#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// The three ways the launcher runs for its whole life.
enum class StartKind { setup, direct_play, window };

/// The chosen mode with the copy folder named by "--game", if any.
struct StartMode {
  StartKind kind = StartKind::window;
  std::optional<std::string> copy;

  bool operator==(const StartMode&) const = default;
};

/// Picks the mode from the arguments (program name first) and the launcher flag.
StartMode mode(const std::vector<std::string>& args, bool launcher_flag);

/// The value of a path option given as "OPTION=value" or "OPTION value"; the
/// first argument of either form decides, and an empty value counts as none.
std::optional<std::string> path_arg(const std::vector<std::string>& args, std::string_view option);

}  // namespace app
