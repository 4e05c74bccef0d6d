#include "platform/json.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

namespace platform {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

/// The value as a 32-bit float when rounding it to one stays finite.
std::optional<float> to_finite_f32(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Halfway between FLT_MAX and the next power of two; from there on the
  // nearest float is infinity.
  const double limit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  if (std::fabs(value) >= limit) return std::nullopt;
  if (std::fabs(value) > FLT_MAX) return value < 0 ? -FLT_MAX : FLT_MAX;
  return static_cast<float>(value);
}

template <class Int>
std::expected<Int, std::string> as_integer(const Json& value, const char* expected) {
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(v);
  } else if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
        (v < 0 || static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())))
      return static_cast<Int>(v);
  }
  return std::unexpected(std::string(expected));
}

}  // namespace

std::expected<Json, std::string> parse_strict(std::string_view text) {
  // nlohmann would skip a byte-order mark silently.
  if (text.starts_with(byte_order_mark)) return std::unexpected("byte-order mark before the value");

  // One set of seen keys per open object.
  std::vector<std::set<std::string>> open_objects;
  std::string duplicate;
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second && duplicate.empty())
          duplicate = parsed.get<std::string>();
        break;
      default:
        break;
    }
    return true;
  };

  Json value;
  try {
    value = Json::parse(text.begin(), text.end(), watch);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!duplicate.empty()) return std::unexpected("duplicate key \"" + duplicate + "\"");
  return value;
}

std::expected<std::string, std::string> as_text(const Json& value) {
  if (!value.is_string()) return std::unexpected("expected a string");
  return value.get<std::string>();
}

std::expected<bool, std::string> as_bool(const Json& value) {
  if (!value.is_boolean()) return std::unexpected("expected a boolean");
  return value.get<bool>();
}

std::expected<float, std::string> as_f32(const Json& value) {
  if (value.is_number()) {
    if (auto f = to_finite_f32(value.get<double>())) return *f;
  }
  return std::unexpected("expected a 32-bit float");
}

std::expected<std::uint32_t, std::string> as_u32(const Json& value) {
  return as_integer<std::uint32_t>(value, "expected an unsigned 32-bit integer");
}

std::expected<std::uint64_t, std::string> as_u64(const Json& value) {
  return as_integer<std::uint64_t>(value, "expected an unsigned 64-bit integer");
}

std::expected<std::int32_t, std::string> as_i32(const Json& value) {
  return as_integer<std::int32_t>(value, "expected a 32-bit integer");
}

std::expected<std::vector<std::string>, std::string> as_text_list(const Json& value) {
  if (!value.is_array()) return std::unexpected("expected a list of strings");
  std::vector<std::string> list;
  list.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_string()) return std::unexpected("expected a list of strings");
    list.push_back(item.get<std::string>());
  }
  return list;
}

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace platform
