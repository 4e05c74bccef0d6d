#include "platform/json.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>

namespace platform {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

/// "line L column C" of the byte at `offset`, both counted from 1.
std::string position_text(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const std::size_t line_start = before.rfind('\n') + 1;  // 0 when there is no line break
  return fmt::format("line {} column {}", line, offset - line_start + 1);
}

/// Hands the text to the JSON library byte by byte and keeps how far it has
/// read, so that a message can say where a key stands.
class TrackedReader {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  TrackedReader(const char* at, const char** furthest) : m_at(at), m_furthest(furthest) {}
  char operator*() const { return *m_at; }
  TrackedReader& operator++() {
    *m_furthest = ++m_at;
    return *this;
  }
  bool operator==(const TrackedReader& other) const { return m_at == other.m_at; }

 private:
  const char* m_at;
  const char** m_furthest;
};

/// A value that JSON text never yields, holding the message of a repeated key.
Json repeat_mark(const std::string& message) { return Json::binary({message.begin(), message.end()}); }

/// Follows the parse: remembers the keys of every open object and replaces the
/// value of a key seen before in the same object by a repeat mark.
class RepeatMarker {
 public:
  RepeatMarker(std::string_view text, const char* const& furthest) : m_text(text), m_furthest(furthest) {}

  bool operator()(int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start: m_open.emplace_back(); break;
      case Json::parse_event_t::key: note_key(parsed.get<std::string>()); break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        m_open.pop_back();
        mark_if_repeated(parsed);
        break;
      case Json::parse_event_t::value: mark_if_repeated(parsed); break;
    }
    return true;
  }

 private:
  // An open object or array: the keys seen so far, each with the message of
  // its first repeat (empty until it repeats), and that message when the key
  // whose value comes next was seen before.
  struct Open {
    std::map<std::string, std::string> keys;
    std::optional<std::string> repeat;
  };

  void note_key(const std::string& key) {
    Open& object = m_open.back();
    auto [seen, first_time] = object.keys.try_emplace(key);
    if (first_time) return;
    if (seen->second.empty()) {
      // The library has just read the key's closing quote.
      const auto closing_quote = static_cast<std::size_t>(m_furthest - m_text.data()) - 1;
      seen->second = fmt::format("duplicate field `{}` at {}", key, position_text(m_text, closing_quote));
    }
    object.repeat = seen->second;
  }

  void mark_if_repeated(Json& value) {
    if (m_open.empty() || !m_open.back().repeat) return;
    value = repeat_mark(*m_open.back().repeat);
    m_open.back().repeat.reset();
  }

  std::string_view m_text;
  const char* const& m_furthest;
  std::vector<Open> m_open;
};

/// The value as a 32-bit float; beyond the float range, the largest finite
/// float of its sign.
std::optional<float> to_f32(double value) {
  if (std::isnan(value)) return std::nullopt;
  if (std::fabs(value) > FLT_MAX) return value < 0 ? -FLT_MAX : FLT_MAX;
  return static_cast<float>(value);
}

/// The error of a value that is not what a read expects.
std::unexpected<std::string> not_read(const Json& value, const char* expected) {
  return std::unexpected(repeat_of(value).value_or(expected));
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
  return not_read(value, expected);
}

}  // namespace

std::expected<Json, std::string> parse_strict(std::string_view text) {
  // nlohmann would skip a byte-order mark silently, and takes a NUL byte for
  // the end of the input.
  if (text.starts_with(byte_order_mark)) return std::unexpected("byte-order mark before the value");
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    return std::unexpected("NUL byte at " + position_text(text, nul));

  const char* furthest = text.data();
  RepeatMarker marker(text, furthest);
  Json value;
  try {
    value = Json::parse(TrackedReader(text.data(), &furthest), TrackedReader(text.data() + text.size(), &furthest),
                        std::ref(marker));
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  return value;
}

std::optional<std::string> repeat_of(const Json& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& bytes = value.get_binary();
  return std::string(bytes.begin(), bytes.end());
}

std::expected<std::string, std::string> as_text(const Json& value) {
  if (!value.is_string()) return not_read(value, "expected a string");
  return value.get<std::string>();
}

std::expected<bool, std::string> as_bool(const Json& value) {
  if (!value.is_boolean()) return not_read(value, "expected a boolean");
  return value.get<bool>();
}

std::expected<float, std::string> as_f32(const Json& value) {
  if (value.is_number()) {
    if (auto f = to_f32(value.get<double>())) return *f;
  }
  return not_read(value, "expected a 32-bit float");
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
  if (!value.is_array()) return not_read(value, "expected a list of strings");
  std::vector<std::string> list;
  list.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_string()) return std::unexpected("expected a list of strings");
    list.push_back(item.get<std::string>());
  }
  return list;
}

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

namespace {

std::size_t escaped_width(char byte) {
  switch (byte) {
    case '"':
    case '\\':
    case '\b':
    case '\f':
    case '\n':
    case '\r':
    case '\t': return 2;
    default: return static_cast<unsigned char>(byte) < 0x20 ? 6 : 1;
  }
}

bool continues_sequence(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string_view json_text_head(std::string_view text, std::size_t max_bytes) {
  std::size_t width = 0;
  std::size_t cut = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    width += escaped_width(text[i]);
    if (width > max_bytes) break;
    if (i + 1 == text.size() || !continues_sequence(text[i + 1])) cut = i + 1;
  }
  return text.substr(0, cut);
}

}  // namespace platform
