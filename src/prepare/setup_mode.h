#pragma once

// The windowless setup ("--prepare"): builds the game from the copy named by
// "--game" for a program that reads the progress lines on standard output
// (also written to the setup log) and the exit status.

#include <filesystem>
#include <optional>
#include <string>

namespace prepare {

/// Runs the setup; answers 0 when the game is built and recorded, else 40 to 46
/// after a closing "Exit code" line.
int prepare_main(const std::optional<std::string>& copy);

/// The app bundle's Resources folder beside the running executable, if there is one.
std::optional<std::filesystem::path> resource_dir();

}  // namespace prepare
