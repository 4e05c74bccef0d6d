#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// The path of the running executable as the system gives it (not made
/// canonical by the launcher), or nullopt when the system cannot tell. It is
/// the path the process started from, also after the file was moved.
std::optional<std::filesystem::path> executable_path();

/// The arguments this process was started with, without the program path.
std::vector<std::string> own_arguments();

}  // namespace platform
