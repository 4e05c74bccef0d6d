#include "platform/json.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <utility>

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
      "\xEF\xBB\xBF{}",  // byte-order mark
      "{} {}",           // trailing text
      "{}x",
      "{\"a\": 1e400}",     // not finite
      "{\"a\": \"\xFF\"}",  // not UTF-8
      "{\"a\": 1,}",
      "{/* no comments */}",
  };
  for (const char* text : bad) EXPECT_FALSE(platform::parse_strict(text).has_value()) << text;
}

TEST(Json, ParseStrictRefusesAnyNulByte) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"{\"gameLang\":\"en\"}\0garbage"s, "NUL byte at line 1 column 18"},
      {"{\"a\": 1}\n\0"s, "NUL byte at line 2 column 1"},
      {"\0{}"s, "NUL byte at line 1 column 1"},
      {"{\"a\": \"x\0y\"}"s, "NUL byte at line 1 column 9"},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = platform::parse_strict(text);
    ASSERT_FALSE(parsed.has_value()) << parsed->dump();
    EXPECT_EQ(parsed.error(), error);
  }
  // The escaped form is an ordinary character.
  EXPECT_EQ(platform::parse_strict(R"({"a": "x\u0000y"})").value()["a"], "x"s + '\0' + "y");
}

TEST(Json, RepeatedKeysFailOnlyWhereTheyAreRead) {
  auto value = platform::parse_strict(
      "{\"a\": 1, \"b\": {\"x\": [1], \"x\": {\"y\": 2, \"y\": 3}},\n \"a\": \"two\", \"c\": true}");
  ASSERT_TRUE(value.has_value()) << value.error();
  // Every repeat reads as a mark with the position of the key's second closing quote.
  EXPECT_EQ(platform::repeat_of((*value)["a"]), "duplicate field `a` at line 2 column 4");
  EXPECT_EQ(platform::repeat_of((*value)["b"]["x"]), "duplicate field `x` at line 1 column 28");
  EXPECT_EQ(platform::repeat_of((*value)["c"]), std::nullopt);
  EXPECT_EQ(platform::as_bool((*value)["c"]), true);
  // Every typed read refuses a mark with its message.
  const Json& a = (*value)["a"];
  for (const std::string& error :
       {platform::as_text(a).error(), platform::as_bool(a).error(), platform::as_f32(a).error(),
        platform::as_u32(a).error(), platform::as_u64(a).error(), platform::as_i32(a).error(),
        platform::as_text_list(a).error()})
    EXPECT_EQ(error, "duplicate field `a` at line 2 column 4");

  // A member read: absent is fine, a repeat fails with its own message, a wrong value names the key.
  std::string out = "default";
  EXPECT_TRUE(platform::read_member(*value, "missing", out, platform::as_text));
  EXPECT_EQ(out, "default");
  EXPECT_EQ(platform::read_member(*value, "a", out, platform::as_text).error(),
            "duplicate field `a` at line 2 column 4");
  EXPECT_EQ(platform::read_member(*value, "c", out, platform::as_text).error(), "c: expected a string");
  EXPECT_EQ(out, "default");

  // The same key in sibling objects is no repeat.
  EXPECT_EQ(platform::parse_strict(R"([{"x": 1}, {"x": 2}])").value().dump(), R"([{"x":1},{"x":2}])");
  // A repeat in an array's object; a third appearance keeps the first repeat's position.
  auto nested = platform::parse_strict(R"([{"z": 1, "z": 2, "z": 3}])").value();
  EXPECT_EQ(platform::repeat_of(nested[0]["z"]), "duplicate field `z` at line 1 column 13");
  // After a number, which the library reads one byte past.
  EXPECT_EQ(platform::repeat_of(platform::parse_strict(R"({"n": 10,"n": 2})").value()["n"]),
            "duplicate field `n` at line 1 column 12");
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

TEST(Json, F32BeyondTheFloatRangeIsClamped) {
  auto parse = [](const char* text) { return platform::parse_strict(text).value(); };
  const std::pair<const char*, float> cases[] = {
      {"1", 1.0f},
      {"-2.5", -2.5f},
      {"3.4028235e38", FLT_MAX},
      {"3.40282356e38", FLT_MAX},  // rounds to FLT_MAX
      {"3.5e38", FLT_MAX},
      {"1e39", FLT_MAX},
      {"-1e39", -FLT_MAX},
      {"1e300", FLT_MAX},
      {"-1.7976931348623157e308", -FLT_MAX},
      {"1e-50", 0.0f},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(platform::as_f32(parse(text)).value(), expected) << text;
  for (const char* bad : {"null", "\"1\"", "true", "[1]"})
    EXPECT_FALSE(platform::as_f32(parse(bad)).has_value()) << bad;
  // Not a JSON number at all.
  EXPECT_FALSE(platform::as_f32(Json(std::nan(""))).has_value());
}

}  // namespace
