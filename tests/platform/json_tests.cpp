#include "platform/json.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

using platform::Json;

TEST(Json, ParseStrictAcceptsPlainValues) {
  auto value = platform::parse_strict(" \n{\"b\": 1, \"a\": [1, {\"x\": null}], \"c\": {\"a\": 2}} \t\r\n");
  ASSERT_TRUE(value.has_value()) << value.error();
  // Keys keep their order.
  EXPECT_EQ(value->dump(), R"({"b":1,"a":[1,{"x":null}],"c":{"a":2}})");
}

TEST(Json, ParseStrictRejects) {
  const char* bad[] = {
      "",
      "{",
      "not json",
      "{\"a\": 1, \"a\": 2}",                  // duplicate key
      "{\"a\": {\"x\": 1, \"x\": 1}}",          // duplicate in a nested object
      "[{\"x\": 1}, {\"y\": [{\"z\": 1, \"z\": 2}]}]",
      "\xEF\xBB\xBF{}",                        // byte-order mark
      "{} {}",                                  // trailing text
      "{}x",
      "{\"a\": 1e400}",                         // not finite
      "{\"a\": \"\xFF\"}",                      // not UTF-8
      "{\"a\": 1,}",
      "{/* no comments */}",
  };
  for (const char* text : bad) EXPECT_FALSE(platform::parse_strict(text).has_value()) << text;
  // The same key in sibling objects is fine.
  EXPECT_TRUE(platform::parse_strict("[{\"x\": 1}, {\"x\": 2}]").has_value());
}

TEST(Json, TypedReads) {
  auto parse = [](const char* text) { return platform::parse_strict(text).value(); };
  EXPECT_EQ(platform::as_text(parse("\"hi\"")).value(), "hi");
  EXPECT_FALSE(platform::as_text(parse("null")).has_value());
  EXPECT_TRUE(platform::as_bool(parse("true")).value());
  EXPECT_FALSE(platform::as_bool(parse("1")).has_value());

  EXPECT_EQ(platform::as_u32(parse("30")).value(), 30u);
  EXPECT_EQ(platform::as_u32(parse("4294967295")).value(), 4294967295u);
  for (const char* bad : {"30.5", "30.0", "-1", "null", "\"1\"", "4294967296", "1e2"})
    EXPECT_FALSE(platform::as_u32(parse(bad)).has_value()) << bad;
  EXPECT_EQ(platform::as_u64(parse("18446744073709551615")).value(), 18446744073709551615ull);
  EXPECT_EQ(platform::as_i32(parse("-2147483648")).value(), INT32_MIN);
  EXPECT_FALSE(platform::as_i32(parse("2147483648")).has_value());
  // Values built in code count the same as parsed ones.
  EXPECT_EQ(platform::as_u32(Json(7)).value(), 7u);
  EXPECT_FALSE(platform::as_u32(Json(-7)).has_value());

  EXPECT_EQ(platform::as_text_list(parse("[\"a\", \"b\"]")).value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(platform::as_text_list(parse("[\"a\", 1]")).has_value());
  EXPECT_FALSE(platform::as_text_list(parse("\"a\"")).has_value());
}

TEST(Json, F32MustStayFinite) {
  auto parse = [](const char* text) { return platform::parse_strict(text).value(); };
  EXPECT_EQ(platform::as_f32(parse("1")).value(), 1.0f);
  EXPECT_EQ(platform::as_f32(parse("-2.5")).value(), -2.5f);
  EXPECT_EQ(platform::as_f32(parse("3.4028235e38")).value(), FLT_MAX);
  // Rounds to FLT_MAX, not to infinity.
  EXPECT_EQ(platform::as_f32(parse("3.40282356e38")).value(), FLT_MAX);
  for (const char* bad : {"1e39", "-1e39", "3.5e38", "1e300", "null", "\"1\"", "true"})
    EXPECT_FALSE(platform::as_f32(parse(bad)).has_value()) << bad;
  EXPECT_EQ(platform::as_f32(parse("1e-50")).value(), 0.0f);
}

}  // namespace
