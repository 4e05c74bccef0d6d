#pragma once

#include <cstdint>
#include <string>

namespace core {

/// Seconds since 1970 from the system clock, rounded down; 0 before 1970.
std::uint64_t now_secs();

/// Milliseconds since 1970 from the system clock; 0 before 1970.
std::uint64_t now_millis();

/// "YYYY-MM-DD HH:MM:SS" in UTC.
std::string utc_text(std::uint64_t secs);

}  // namespace core
