#pragma once

// Steam's binary KeyValues format: a tree of named values whose inner nodes are
// lists. Every value type is kept in a form that writes back to the very same
// bytes, so parsing a file and writing it again gives it back byte for byte.
// Pure functions over bytes; keys and texts are byte strings, never decoded.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vdf {

struct Entry;
struct List;
struct Text;
struct Int32;
struct Raw;
struct Wide;

/// One value of the tree; the variant's order is not the file's type byte.
using Value = std::variant<List, Text, Int32, Raw, Wide>;

/// Type 1: the bytes before the terminating NUL (any byte but 0).
struct Text {
  std::string bytes;
  bool operator==(const Text&) const = default;
};

/// Type 2: 4 bytes little-endian.
struct Int32 {
  std::int32_t value = 0;
  bool operator==(const Int32&) const = default;
};

/// Types 3, 4 and 6 (4 bytes) and 7 and 10 (8 bytes), uninterpreted.
struct Raw {
  std::uint8_t type = 0;
  std::string bytes;
  bool operator==(const Raw&) const = default;
};

/// Type 5: UTF-16 units as raw bytes (an even count), without the zero unit.
struct Wide {
  std::string bytes;
  bool operator==(const Wide&) const = default;
};

/// The end bytes a list may be closed with.
inline constexpr std::uint8_t end_byte = 8;
inline constexpr std::uint8_t alt_end_byte = 11;

/// Type 0: a nested list of entries, in file order, repeated keys kept.
struct List {
  std::vector<Entry> entries;
  /// The byte that closed the list (8 or 11); none only for a top-level list
  /// whose data ran out where an end byte could stand.
  std::optional<std::uint8_t> end = end_byte;

  /// The first entry whose key equals `key` ignoring ASCII case, or null.
  const Entry* find(std::string_view key) const;
  Entry* find(std::string_view key);

  /// The list held by the first entry matching `key` (ASCII case ignored);
  /// null when there is none or that entry holds another kind of value.
  const List* get_list(std::string_view key) const;
  List* get_list_mut(std::string_view key);

  /// Replaces the value of the first entry matching `key` (ASCII case ignored),
  /// which keeps its place and spelling; else appends a new entry.
  void set(std::string_view key, Value value);

  bool operator==(const List&) const;
};

struct Entry {
  std::string key;
  Value value;
  bool operator==(const Entry&) const = default;
};

/// Whether two keys are equal with only the letters A-Z and a-z folded.
bool keys_equal(std::string_view a, std::string_view b);

/// Reads the whole input as one top-level list. Failures read
/// "binary VDF: {what} at byte {position}".
std::expected<List, std::string> parse(std::string_view data);

/// Appends the list's bytes (its entries, then its end byte if any) to `out`.
void write_list(std::string& out, const List& list);

}  // namespace vdf
