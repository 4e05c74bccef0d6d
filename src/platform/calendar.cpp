#include "platform/calendar.h"

#include <chrono>

namespace platform {
namespace {

/// The days of 400 Gregorian years, after which the calendar repeats itself.
constexpr std::uint64_t days_per_cycle = 146097;

}  // namespace

CivilDate civil_date(std::uint64_t days) {
  // std::chrono::year ends at 32767: count whole cycles apart and convert the rest.
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days(days % days_per_cycle)}};
  return {static_cast<std::uint64_t>(static_cast<int>(date.year())) + days / days_per_cycle * 400,
          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())};
}

}  // namespace platform
