#include "platform/decimal.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fast_float/fast_float.h>

namespace platform {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <class T>
std::optional<T> parse_decimal(std::string_view text) {
  T value = 0;
  const char* end = text.data() + text.size();
  auto [stop, ec] = fast_float::from_chars(text.data(), end, value);
  if (ec != std::errc() || stop != end) return std::nullopt;

  // fast_float gives infinity or zero for a value beyond the range, where
  // std::from_chars reports it out of range.
  const std::string_view number = text.starts_with('-') ? text.substr(1) : text;
  if (!is_digit(number.front()) && number.front() != '.') return value;  // inf or nan
  const std::string_view mantissa = number.substr(0, number.find_first_of("eE"));
  const bool nonzero = std::ranges::any_of(mantissa, [](char c) { return c >= '1' && c <= '9'; });
  if (std::isinf(value) || (value == 0 && nonzero)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<float> parse_float(std::string_view text) { return parse_decimal<float>(text); }

std::optional<double> parse_double(std::string_view text) { return parse_decimal<double>(text); }

}  // namespace platform
