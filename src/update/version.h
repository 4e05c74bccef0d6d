#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace update {

/// The numbers of a version text ("v1.2.3-rc.1+b5" gives 1, 2, 3), or nullopt.
std::optional<std::vector<std::uint64_t>> version_parts(std::string_view text);

/// Whether the release version is newer than the running one; false when either is unreadable.
bool is_newer(std::string_view release, std::string_view running);

/// The text with white space trimmed and every leading "v" removed.
std::string_view strip_v(std::string_view text);

}  // namespace update
