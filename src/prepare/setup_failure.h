#pragma once

// How a windowless setup fails: seven classes, each with an exit code (the
// class plus 39) and a closing sentence, and the rules that class a failed
// rebuild script.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prepare {

enum class Failure {
  copy = 1,       // 40: the copy is not usable
  missing = 2,    // 41: something is missing on the Mac
  download = 3,   // 42: a download failed
  build = 4,      // 43: the build failed
  busy = 5,       // 44: the game, a setup or a rebuild is running
  not_built = 6,  // 45: the game is not built yet (direct play only)
  launcher = 7,   // 46: the launcher failed
};

/// The process's exit status for the class.
int exit_code(Failure failure);

/// The sentence of the closing "Exit code" line (empty for `not_built`).
std::string closing_text(Failure failure);

/// Whether the lines show a network failure.
bool looks_offline(const std::vector<std::string>& lines);

/// The class of a failed rebuild script from its status, the names of its
/// failing checks, the step it failed in and its last output lines.
Failure classify(int status, const std::vector<std::string>& missing, const std::optional<std::string>& stage,
                 const std::vector<std::string>& tail);

}  // namespace prepare
