/*
 * Parses and writes the binary key-value tree declared in the header, keeping enough of each value
 * that writing a parsed list reproduces its bytes. A Reader walks the input with one position. Its
 * list reads a type byte, a NUL-ended key and a value, and repeats until an end byte. Its value
 * dispatches on the type and recurses into list for nested lists, up to max_depth. write_list
 * emits the same layout from the tree, taking each type byte from type_of, and the List lookups
 * compare keys with keys_equal.
 */
#include "vdf/vdf.h"

#include <algorithm>

#include <fmt/format.h>

namespace vdf {
namespace {

/// How many lists may nest below the top-level one.
constexpr unsigned max_depth = 64;

// Type bytes that have their own Value alternative; the fixed-size other types go through raw_size
// and are kept as Raw.
enum Type : std::uint8_t {
  list_type = 0,
  text_type = 1,
  int32_type = 2,
  wide_type = 5,
};

/// The size of a fixed-size raw value by its type byte; 0 for other types.
std::size_t raw_size(std::uint8_t type) {
  switch (type) {
    case 3:
    case 4:
    case 6: return 4;
    case 7:
    case 10: return 8;
    default: return 0;
  }
}

// Folds only A-Z, so bytes of non-ASCII keys compare exactly.
char ascii_lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

/// The cursor of one parse. Failures carry the message and the position.
struct Reader {
  std::string_view data;
  std::size_t pos = 0;

  std::unexpected<std::string> fail(std::string_view what, std::size_t at) const {
    return std::unexpected(fmt::format("binary VDF: {} at byte {}", what, at));
  }

  std::size_t left() const { return data.size() - pos; }

  std::expected<std::string, std::string> cstr() {
    // A key or text runs to the next NUL, which is consumed but not kept; an empty string is
    // valid.
    const std::size_t nul = data.find('\0', pos);
    if (nul == std::string_view::npos) return fail("unterminated string", pos);
    std::string bytes(data.substr(pos, nul - pos));
    pos = nul + 1;
    return bytes;
  }

  std::expected<std::string, std::string> take(std::size_t count) {
    if (left() < count) return fail("unexpected end", pos);
    std::string bytes(data.substr(pos, count));
    pos += count;
    return bytes;
  }

  std::expected<std::string, std::string> wide() {
    const std::size_t start = pos;
    while (true) {
      if (left() < 2) return fail("unexpected end", pos);
      // Scans two bytes at a time from the start, so a zero unit counts only on an even boundary,
      // and a single zero byte inside a unit does not end the string.
      const bool zero_unit = data[pos] == '\0' && data[pos + 1] == '\0';
      pos += 2;
      if (zero_unit) return std::string(data.substr(start, pos - 2 - start));
    }
  }

  std::expected<Value, std::string> value(std::uint8_t type, unsigned depth) {
    switch (type) {
      case list_type: {
        auto nested = list(depth + 1, false);
        if (!nested) return std::unexpected(std::move(nested.error()));
        return Value(std::move(*nested));
      }
      case text_type: {
        auto bytes = cstr();
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return Value(Text{std::move(*bytes)});
      }
      case int32_type: {
        auto bytes = take(4);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        std::uint32_t bits = 0;
        // Assembles the value little-endian: bytes 01 00 00 00 give 1, and FF FF FF FF gives -1
        // after the cast.
        for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<std::uint8_t>((*bytes)[i]);
        return Value(Int32{static_cast<std::int32_t>(bits)});
      }
      case wide_type: {
        auto bytes = wide();
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return Value(Wide{std::move(*bytes)});
      }
      default: break;
    }
    if (const std::size_t size = raw_size(type)) {
      auto bytes = take(size);
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      return Value(Raw{type, std::move(*bytes)});
    }
    // The position reported lies after the type byte and the key, since both were already
    // consumed.
    return fail(fmt::format("unknown type 0x{:02x}", type), pos);
  }

  /// Reads one list's entries and its end byte. Recursion is bounded by max_depth.
  std::expected<List, std::string> list(unsigned depth, bool top_level) {
    if (depth > max_depth) return fail("nested too deep", pos);
    List out;
    while (true) {
      // Only the top-level list may end with the data. Its end is then cleared so that write_list
      // appends no end byte.
      if (top_level && left() == 0) {
        out.end.reset();
        return out;
      }
      if (left() == 0) return fail("unexpected end", pos);
      const auto type = static_cast<std::uint8_t>(data[pos++]);
      // Either end byte closes a list and is kept, so writing puts back the same one.
      if (type == end_byte || type == alt_end_byte) {
        out.end = type;
        return out;
      }
      auto key = cstr();
      if (!key) return std::unexpected(std::move(key.error()));
      auto read = value(type, depth);
      if (!read) return std::unexpected(std::move(read.error()));
      out.entries.push_back(Entry{std::move(*key), std::move(*read)});
    }
  }
};

void append_u32(std::string& out, std::uint32_t bits) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xff);
}

std::uint8_t type_of(const Value& value) {
  switch (value.index()) {
    // Indices follow the order of the Value variant: List, Text, Int32, Raw, Wide. Raw gives back
    // the type byte it was read with.
    case 0: return list_type;
    case 1: return text_type;
    case 2: return int32_type;
    case 3: return std::get<Raw>(value).type;
    default: return wide_type;
  }
}

template <class Self>
auto* find_in(Self& list, std::string_view key) {
  auto it = std::find_if(list.entries.begin(), list.entries.end(),
                         [&](const Entry& entry) { return keys_equal(entry.key, key); });
  return it == list.entries.end() ? nullptr : &*it;
}

}  // namespace

bool keys_equal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

const Entry* List::find(std::string_view key) const { return find_in(*this, key); }
Entry* List::find(std::string_view key) { return find_in(*this, key); }

const List* List::get_list(std::string_view key) const {
  const Entry* entry = find(key);
  return entry ? std::get_if<List>(&entry->value) : nullptr;
}

List* List::get_list_mut(std::string_view key) {
  Entry* entry = find(key);
  return entry ? std::get_if<List>(&entry->value) : nullptr;
}

// With duplicate keys only the first match changes; later entries keep their values.
void List::set(std::string_view key, Value value) {
  if (Entry* entry = find(key)) {
    entry->value = std::move(value);
  } else {
    entries.push_back(Entry{std::string(key), std::move(value)});
  }
}

bool List::operator==(const List& other) const = default;

std::expected<List, std::string> parse(std::string_view data) {
  Reader reader{data};
  auto top = reader.list(0, true);
  // A parsed top level that stopped at an end byte with bytes still left makes the whole parse
  // fail.
  if (top && reader.left() != 0) return reader.fail("data after the end", reader.pos);
  return top;
}

void write_list(std::string& out, const List& list) {
  for (const Entry& entry : list.entries) {
    out += static_cast<char>(type_of(entry.value));
    out += entry.key;
    out += '\0';
    if (const auto* nested = std::get_if<List>(&entry.value)) {
      write_list(out, *nested);
    } else if (const auto* text = std::get_if<Text>(&entry.value)) {
      out += text->bytes;
      out += '\0';
    } else if (const auto* number = std::get_if<Int32>(&entry.value)) {
      append_u32(out, static_cast<std::uint32_t>(number->value));
    } else if (const auto* raw = std::get_if<Raw>(&entry.value)) {
      out += raw->bytes;
    } else {
      out += std::get<Wide>(entry.value).bytes;
      // The zero unit that wide() stripped is written back as two zero bytes.
      out.append(2, '\0');
    }
  }
  if (list.end) out += static_cast<char>(*list.end);
}

}  // namespace vdf
