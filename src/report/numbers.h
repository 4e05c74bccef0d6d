#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace report {

/// An unsigned 64-bit decimal: an optional "+", then digits and nothing else.
std::optional<std::uint64_t> parse_u64(std::string_view text);

}  // namespace report
