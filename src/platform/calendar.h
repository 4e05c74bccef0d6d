#pragma once

#include <cstdint>

namespace platform {

/// A day of the Gregorian calendar, extended back before its adoption.
struct CivilDate {
  std::uint64_t year = 1970;
  unsigned month = 1;  // 1 to 12
  unsigned day = 1;    // 1 to 31
};

/// The date of the day `days` after 1970-01-01; any count has one, far past
/// the years std::chrono can hold.
CivilDate civil_date(std::uint64_t days);

}  // namespace platform
