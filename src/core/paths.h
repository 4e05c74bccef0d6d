#pragma once

#include <filesystem>

namespace core {

/// The launcher's data folder: the home folder (HOME, else USERPROFILE, else ".")
/// joined with "Library/Application Support/quorvane2-recomp". Creates nothing.
std::filesystem::path data_root();

/// data_root() joined with "install".
std::filesystem::path default_install_dir();

}  // namespace core
