/*
 * Tests parse_float and parse_double against one table. The syntax is strict: a leading minus but
 * no plus, no whitespace, no hex, no comma. Digits may stand on either side of the point, and inf,
 * infinity and nan are read. Range is checked per type: text that overflows, or that rounds a
 * nonzero value to zero, is refused, while an exact zero with a huge exponent is read.
 */
#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace {

// Expected infinities for the "INF" and "-Infinity" rows.
constexpr double inf = std::numeric_limits<double>::infinity();

// Each text with what it reads as, as a float and as a double (none: refused).
TEST(Decimal, ReadsAsFromCharsDoes) {
  // Each nullopt means that parse refuses the text.
  struct Case {
    std::string_view text;
    std::optional<double> as_float;
    std::optional<double> as_double;
  };
  // The float and double columns part where the float range ends. "1.4e-45" reads as the smallest
  // float, but "1e-46" is refused. "4.9e-324" is refused as a float yet reads as the smallest
  // double.
  const Case cases[] = {
      {"0", 0, 0},
      {"-0", -0.0, -0.0},
      {"1.5", 1.5, 1.5},
      {"-2.5e3", -2500, -2500},
      {"25E-1", 2.5, 2.5},
      {".5", 0.5, 0.5},
      {"2.", 2, 2},
      {"007", 7, 7},
      {"0.1", double(0.1f), 0.1},
      {"1e+2", 100, 100},
      {"0e-999", 0, 0},  // zero, not too small
      {"INF", inf, inf},
      {"-Infinity", -inf, -inf},
      {"3.4028235e38", FLT_MAX, 3.4028235e38},
      {"1e39", std::nullopt, 1e39},  // beyond the float range
      {"1.4e-45", double(FLT_TRUE_MIN), 1.4e-45},
      {"1e-46", std::nullopt, 1e-46},  // rounds to zero as a float
      {"4.9e-324", std::nullopt, DBL_TRUE_MIN},
      {"1.7976931348623157e308", std::nullopt, DBL_MAX},
      {"1e309", std::nullopt, std::nullopt},
      {"-1e-400", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"+1", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
      {"1 ", std::nullopt, std::nullopt},
      {"1e", std::nullopt, std::nullopt},
      {"1,5", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"infinit", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto as_float = platform::parse_float(c.text);
    auto as_double = platform::parse_double(c.text);
    // ASSERT stops at a presence mismatch, so the dereferences below only run when both sides hold
    // a value.
    ASSERT_EQ(as_float.has_value(), c.as_float.has_value()) << c.text;
    ASSERT_EQ(as_double.has_value(), c.as_double.has_value()) << c.text;
    if (as_float) {
      // The expected double is narrowed to float first, since, for example, "0.1" as a float is
      // not the double 0.1.
      EXPECT_EQ(*as_float, static_cast<float>(*c.as_float)) << c.text;
      // The sign is compared apart because -0.0 == 0.0, which would let "-0" pass as plain zero.
      EXPECT_EQ(std::signbit(*as_float), std::signbit(*c.as_float)) << c.text;
    }
    if (as_double) {
      EXPECT_EQ(*as_double, *c.as_double) << c.text;
      EXPECT_EQ(std::signbit(*as_double), std::signbit(*c.as_double)) << c.text;
    }
  }
}

// NaN never equals itself, hence isnan. value_or(0) turns a refusal into 0, which fails the check.
// "nan(" with no closing parenthesis is refused.
TEST(Decimal, ReadsNotANumber) {
  for (std::string_view text : {"nan", "-NaN", "nan(123)"}) {
    EXPECT_TRUE(std::isnan(platform::parse_float(text).value_or(0))) << text;
    EXPECT_TRUE(std::isnan(platform::parse_double(text).value_or(0))) << text;
  }
  EXPECT_FALSE(platform::parse_double("nan(").has_value());
}

}  // namespace
