#pragma once

#include <filesystem>
#include <string_view>

namespace core {

/// The home folder: HOME (an empty value counts as set), else USERPROFILE, else ".".
std::filesystem::path home_dir();

/// The launcher's data folder: the home folder (HOME, else USERPROFILE, else ".")
/// joined with "Library/Application Support/quorvane2-recomp". Creates nothing.
std::filesystem::path data_root();

/// data_root() joined with "install".
std::filesystem::path default_install_dir();

/// The emulator's data folder: the home folder joined with
/// "Library/Application Support/rpcs3" (not tested for existence).
std::filesystem::path rpcs3_dir();

/// The value of the first PS3_GAMEDATA_ROOT line of the extra-environment text,
/// as it stands (an empty value included); else the data folder's "gamedata".
std::filesystem::path gamedata_root(std::string_view extra_env);

}  // namespace core
