#pragma once

#include <filesystem>

namespace core {

/// The home folder: HOME (an empty value counts as set), else USERPROFILE, else ".".
std::filesystem::path home_dir();

/// The launcher's data folder: the home folder (HOME, else USERPROFILE, else ".")
/// joined with "Library/Application Support/quorvane2-recomp". Creates nothing.
std::filesystem::path data_root();

/// data_root() joined with "install".
std::filesystem::path default_install_dir();

}  // namespace core
