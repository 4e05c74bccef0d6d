#pragma once

// Decimal floating-point numbers read the same way with every standard library
// the launcher builds with: Apple's has no std::from_chars for float or double
// on the macOS versions the launcher supports.

#include <optional>
#include <string_view>

namespace platform {

/// The whole text as a number, by std::from_chars's rules: an optional "-",
/// digits with an optional fraction and exponent, or "inf", "infinity" and
/// "nan" in any case; no "+", no blanks. A value beyond the type's range is
/// refused, not rounded to infinity or zero.
std::optional<float> parse_float(std::string_view text);
std::optional<double> parse_double(std::string_view text);

}  // namespace platform
