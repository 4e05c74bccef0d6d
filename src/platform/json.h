#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace platform {

/// JSON with keys kept in insertion order: every record the launcher writes
/// keeps the key order its format fixes.
using Json = nlohmann::ordered_json;

/// Parses one JSON value strictly: a byte-order mark, a NUL byte anywhere, or
/// anything but white space after the value is an error. The error is a short
/// description for logs and tests.
///
/// A key given twice in an object is not an error by itself: its value becomes
/// a repeat mark, which `repeat_of`, `read_member` and every typed read below
/// refuse. So only a record that reads the key fails; the repeats of keys it
/// skips (and of everything nested in them) do not matter.
std::expected<Json, std::string> parse_strict(std::string_view text);

/// The message of a repeat mark ("duplicate field `key` at line L column C",
/// the position of the key's second appearance), or nothing for any other value.
std::optional<std::string> repeat_of(const Json& value);

/// Typed reads of one JSON value; the error names the expected type
/// ("expected a string", "expected a 32-bit float", ...) or is the repeat's message.
std::expected<std::string, std::string> as_text(const Json& value);
std::expected<bool, std::string> as_bool(const Json& value);
/// Any JSON number; one beyond the 32-bit float range becomes the largest
/// finite float of its sign.
std::expected<float, std::string> as_f32(const Json& value);
/// A non-negative integer that fits 32 bits (no fraction, no sign, no null).
std::expected<std::uint32_t, std::string> as_u32(const Json& value);
std::expected<std::uint64_t, std::string> as_u64(const Json& value);
std::expected<std::int32_t, std::string> as_i32(const Json& value);
std::expected<std::vector<std::string>, std::string> as_text_list(const Json& value);

/// The text as a JSON string, or null when there is none.
Json text_or_null(const std::optional<std::string>& text);

/// The longest start of the UTF-8 text, ending at a character boundary, whose
/// JSON string takes at most `max_bytes` between its quotes: a control
/// character counts as its escape (six bytes, two for the short ones), as do a
/// quote and a backslash.
std::string_view json_text_head(std::string_view text, std::size_t max_bytes);

/// Reads the member `key` of a record's object with `read` into `out`, when the
/// key is present. A wrong value fails as "key: reason"; a key given twice with
/// the repeat's own message.
template <class T, class Read>
std::expected<void, std::string> read_member(const Json& object, std::string_view key, T& out, Read&& read) {
  const auto found = object.find(key);
  if (found == object.end()) return {};
  if (auto repeat = repeat_of(*found)) return std::unexpected(std::move(*repeat));
  auto value = read(*found);
  if (!value) return std::unexpected(fmt::format("{}: {}", key, value.error()));
  out = std::move(*value);
  return {};
}

}  // namespace platform
