/*
 * Lower-cases UTF-8 text one code point at a time: the input is first made valid with
 * `utf8_lossy`, decoded into code points, mapped and encoded again. Most code points go through
 * `simple_lower`, a binary search over the sorted `lower_ranges` table. Two cases are handled
 * apart: U+0130 becomes two code points, and capital sigma picks its final or ordinary small form
 * from its neighbours, using the `sigma_ignorable` and `sigma_cased` tables.
 */
#include "platform/lower_case.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/utf8.h"

namespace platform {
namespace {

// A run from `first` to `last` in which every `stride`-th code point maps by adding `delta`. For a
// range 0x100..0x12F with stride 2 and delta 1, 0x102 becomes 0x103, while 0x101 stays as it is.
struct LowerRange {
  char32_t first, last;
  std::int32_t delta;
  std::uint8_t stride;
};

struct CodeRange {
  char32_t first, last;
};

#include "platform/lower_case_table.inc"

constexpr char32_t capital_sigma = 0x3A3;
constexpr char32_t small_sigma = 0x3C3;
constexpr char32_t final_small_sigma = 0x3C2;
constexpr char32_t capital_i_with_dot = 0x130;

/// The code points of valid UTF-8 text.
std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    // Input must already be valid UTF-8, because continuation bytes are read unchecked. For "é"
    // (C3 A9), `extra` is 1, `cp` starts as C3 & 0x1F = 3, and (3 << 6) | 0x29 gives 0xE9.
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    out.push_back(cp);
  }
  return out;
}

void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool in(std::span<const CodeRange> ranges, char32_t cp) {
  auto it =
      std::upper_bound(ranges.begin(), ranges.end(), cp, [](char32_t c, const CodeRange& r) { return c < r.first; });
  // `ranges` must be sorted by `first`; the range before `it` is the last one starting at or
  // before `cp`.
  return it != ranges.begin() && cp <= std::prev(it)->last;
}

char32_t simple_lower(char32_t cp) {
  auto it = std::upper_bound(std::begin(lower_ranges), std::end(lower_ranges), cp,
                             [](char32_t c, const LowerRange& r) { return c < r.first; });
  if (it == std::begin(lower_ranges)) return cp;
  const LowerRange& range = *std::prev(it);
  if (cp > range.last || (cp - range.first) % range.stride != 0) return cp;
  return static_cast<char32_t>(static_cast<std::int32_t>(cp) + range.delta);
}

/// Whether the first code point in this direction that is not case-ignorable is cased.
template <class It>
bool cased_after_ignorables(It from, It to) {
  for (; from != to; ++from) {
    if (!in(sigma_ignorable, *from)) return in(sigma_cased, *from);
  }
  return false;
}

bool final_sigma(const std::vector<char32_t>& text, std::size_t at) {
  // Reverse iterator at index `at - 1`; with `at` 2 and size 5, rbegin() + 3 is element 1, so the
  // walk goes back toward the start.
  const auto before = text.rbegin() + static_cast<std::ptrdiff_t>(text.size() - at);
  const auto after = text.begin() + static_cast<std::ptrdiff_t>(at + 1);
  return cased_after_ignorables(before, text.rend()) && !cased_after_ignorables(after, text.end());
}

}  // namespace

std::string lower_case(std::string_view text) {
  const std::vector<char32_t> all = decode(utf8_lossy(text));
  std::string out;
  // Only an estimate: U+0130 takes two bytes in and three bytes out.
  out.reserve(text.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == capital_i_with_dot) {
      out += "i\u0307";
    } else if (all[i] == capital_sigma) {
      encode(final_sigma(all, i) ? final_small_sigma : small_sigma, out);
    } else {
      encode(simple_lower(all[i]), out);
    }
  }
  return out;
}

}  // namespace platform
