/*
 * Builds the comma-joined pack list for PS3_MODS; usable_pack_name is shared with the mods listing
 * so both apply one naming rule.
 */
#include "mods/env_list.h"

#include <algorithm>

#include "platform/utf8.h"

namespace mods {

bool usable_pack_name(std::string_view name) {
  return !name.empty() && !name.starts_with('.') && name.find_first_of(",/\\") == std::string_view::npos;
}

std::optional<std::string> env_list(const std::vector<std::string>& enabled) {
  std::vector<std::string_view> kept;
  for (const auto& entry : enabled) {
    std::string_view name = platform::trim(entry);
    // Repeats are compared after trimming, so {" hd", "hd", ".x", "ui"} gives "hd,ui".
    if (usable_pack_name(name) && std::ranges::find(kept, name) == kept.end()) kept.push_back(name);
  }
  if (kept.empty()) return std::nullopt;
  std::string joined;
  for (std::string_view name : kept) {
    if (!joined.empty()) joined += ',';
    joined += name;
  }
  return joined;
}

}  // namespace mods
