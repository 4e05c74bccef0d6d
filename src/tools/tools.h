#pragma once

// The outside programs the build pipeline runs and the search path every child
// gets. Nothing is cached: each call reads the environment and the disk afresh,
// so a tool installed while the launcher runs is found by the next call.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace tools {

/// The search path for the port's scripts, Homebrew and the game: Homebrew's
/// folders, then PATH's pieces, then the system folders, repeats dropped.
std::string tool_path();

/// A Python 3 interpreter on the tool path; without the Command Line Tools the
/// system folder's stub (which only offers to install them) is passed over.
std::optional<std::filesystem::path> find_python();

/// The Homebrew executable in one of its two fixed places.
std::optional<std::filesystem::path> find_brew();

/// Whether `xcode-select -p` names an existing folder.
bool clt_installed();

/// The Homebrew install of these packages, prepared but not started: piped
/// output, a process group of its own, the tool path as PATH.
platform::Command brew_command(const std::filesystem::path& brew, const std::vector<std::string>& packages);

/// The port's rebuild.py: from QUORVANE2_REPO, the build's own checkout, then
/// the resource folder; canonical when that can be made.
std::optional<std::filesystem::path> rebuild_script_in(const std::optional<std::filesystem::path>& resource_dir);

}  // namespace tools
