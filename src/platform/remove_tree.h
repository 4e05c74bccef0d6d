#pragma once

#include <expected>
#include <filesystem>

namespace platform {

/// Removes a folder with everything in it, depth first without recursion and
/// without following links (a link is removed itself), each entry from its
/// open folder, at any depth; a link given as `root` is removed alone. Stops at the first
/// failure and answers its errno (ENOTDIR for a root that is neither a folder
/// nor a link); what was removed stays removed.
std::expected<void, int> remove_tree(const std::filesystem::path& root);

}  // namespace platform
