#pragma once

// The windowless setup's build tools step: what the build still lacks, the
// missing Homebrew packages installed without asking, and what is still
// missing after that turned into one failure.

#include <filesystem>
#include <optional>
#include <string_view>

#include "prepare/progress_lines.h"
#include "prepare/setup_failure.h"
#include "prepare/setup_output.h"

namespace core {
class Runtime;
}

namespace prepare {

/// A progress line when the reporter gives one.
void say_progress(Out& out, Reporter& reporter, double fraction, std::string_view text);

/// A progress line always written, at the fraction reached so far.
void say_failure(Out& out, Reporter& reporter, std::string_view message);

/// Runs the step for this rebuild script; none when the setup may go on.
/// Homebrew's output is read on threads of `runtime`; a Homebrew whose output
/// cannot be read is left to a reaper of `runtime`.
std::optional<Failure> build_tools(Out& out, Reporter& reporter, core::Runtime& runtime,
                                   const std::filesystem::path& script);

}  // namespace prepare
