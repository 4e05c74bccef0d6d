#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mods {

/// Whether a trimmed pack name can be used: not empty, not starting with ".",
/// and holding no ",", "/" or "\".
bool usable_pack_name(std::string_view name);

/// The enabled packs for PS3_MODS: each name trimmed, unusable names and
/// repeats dropped, joined with ","; nothing when no name is left.
std::optional<std::string> env_list(const std::vector<std::string>& enabled);

}  // namespace mods
