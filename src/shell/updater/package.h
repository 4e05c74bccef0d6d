#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace shell::updater {

/// Unpacks the package (a gzip tar of one "*.app" folder) into `into`, a folder
/// that must not exist yet, and answers the new bundle's path inside it.
/// Refused: absolute names, "..", links that leave the bundle or hold "..",
/// hard links and special files, set-id bits, and a bundle without an
/// executable at `executable` (relative to the bundle), where the running one sits.
std::expected<std::filesystem::path, std::string> unpack_package(const std::filesystem::path& package,
                                                                 const std::filesystem::path& into,
                                                                 const std::filesystem::path& executable);

}  // namespace shell::updater
