#include "core/clock.h"

#include <chrono>

#include <fmt/format.h>

#include "platform/calendar.h"

namespace core {

std::uint64_t now_secs() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // duration_cast rounds toward zero; before 1970 the answer is 0 anyway.
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

std::uint64_t now_millis() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return millis > 0 ? static_cast<std::uint64_t>(millis) : 0;
}

std::string utc_text(std::uint64_t secs) {
  const platform::CivilDate date = platform::civil_date(secs / 86400);
  const std::uint64_t day_secs = secs % 86400;
  // A year past 9999 is written with all its digits.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", date.year, date.month, date.day, day_secs / 3600,
                     day_secs % 3600 / 60, day_secs % 60);
}

}  // namespace core
