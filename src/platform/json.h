#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

/// JSON with keys kept in insertion order: every record the launcher writes
/// keeps the key order its format fixes.
using Json = nlohmann::ordered_json;

/// Parses one JSON value strictly: a key given twice in any object, a byte-order
/// mark, or anything but white space after the value is an error.
/// The error is a short description for logs and tests.
std::expected<Json, std::string> parse_strict(std::string_view text);

/// Typed reads of one JSON value; the error names the expected type
/// ("expected a string", "expected a 32-bit float", ...).
std::expected<std::string, std::string> as_text(const Json& value);
std::expected<bool, std::string> as_bool(const Json& value);
/// Any JSON number whose value is finite as a 32-bit float.
std::expected<float, std::string> as_f32(const Json& value);
/// A non-negative integer that fits 32 bits (no fraction, no sign, no null).
std::expected<std::uint32_t, std::string> as_u32(const Json& value);
std::expected<std::uint64_t, std::string> as_u64(const Json& value);
std::expected<std::int32_t, std::string> as_i32(const Json& value);
std::expected<std::vector<std::string>, std::string> as_text_list(const Json& value);

/// The text as a JSON string, or null when there is none.
Json text_or_null(const std::optional<std::string>& text);

}  // namespace platform
