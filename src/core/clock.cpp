#include "core/clock.h"

#include <chrono>

#include <fmt/format.h>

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
  // Civil date from days over 400-year eras; every value here is non-negative.
  std::uint64_t days = secs / 86400;
  std::uint64_t day_secs = secs % 86400;
  std::uint64_t z = days + 719468;
  std::uint64_t era = z / 146097;
  std::uint64_t doe = z % 146097;
  std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::uint64_t mp = (5 * doy + 2) / 153;
  std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  std::uint64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);

  // A year past 9999 is written with all its digits.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", year, month, day, day_secs / 3600, day_secs % 3600 / 60,
                     day_secs % 60);
}

}  // namespace core
