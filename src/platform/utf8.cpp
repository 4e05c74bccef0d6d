/*
 * Walks UTF-8 text one sequence at a time: sequence_length classifies each position as a
 * well-formed sequence or an invalid run, decode turns a well-formed one into a code point, and
 * is_white_space tests it. Every forward loop advances by the absolute value sequence_length
 * returns, so each step moves at least one byte; trim_end walks backwards through
 * white_space_before.
 */
#include "platform/utf8.h"

#include <array>
#include <cstdint>

namespace platform {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

/// Length of the well-formed sequence at `pos`, or the length of its maximal
/// invalid prefix as a negative number (at least one byte), as Unicode's
/// "substitution of maximal subparts" counts it.
int sequence_length(std::string_view bytes, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::uint8_t lead = byte(pos);
  if (lead < 0x80) return 1;
  int need;
  std::uint8_t low = 0x80, high = 0xBF;  // range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    // E0 followed by a byte below A0 would be an overlong three-byte form; F0 below 90 likewise
    // for four bytes.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    std::size_t at = pos + i;
    // Text ending mid-sequence counts the bytes present as one invalid part: E2 82 at the end
    // gives -2.
    if (at >= bytes.size()) return -i;
    std::uint8_t c = byte(at);
    // Only the first continuation has a lead-dependent range; later ones are any of 80 to BF. For
    // E0 41 the second byte fails and -1 marks only the lead invalid.
    bool ok = i == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
    if (!ok) return -i;
  }
  return need + 1;
}

/// Decodes the well-formed code point at `pos` whose length is `len`.
char32_t decode(std::string_view bytes, std::size_t pos, int len) {
  auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(bytes[i])); };
  if (len == 1) return byte(pos);
  // The shift leaves the lead's payload bits: for len 3, 0x7F >> 4 is 0x07, so E2 82 AC gives (2
  // << 12) | (2 << 6) | 0x2C, U+20AC.
  char32_t cp = byte(pos) & (0x7F >> (len + 1));
  for (int i = 1; i < len; ++i) cp = (cp << 6) | (byte(pos + i) & 0x3F);
  return cp;
}

bool is_white_space(char32_t cp) {
  // Unicode's White_Space property.
  constexpr std::array<char32_t, 9> singles = {0x20, 0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  if (cp >= 0x09 && cp <= 0x0D) return true;
  if (cp >= 0x2000 && cp <= 0x200A) return true;
  for (char32_t s : singles) {
    if (s == cp) return true;
  }
  return false;
}

/// The white-space code point that ends at `end` (exclusive), as its length, or 0.
std::size_t white_space_before(std::string_view text, std::size_t end) {
  // Tries lengths 1 to 4 back from end; the first start whose well-formed sequence ends exactly at
  // end decides. An invalid last byte matches no length, answers 0 and stops the trim.
  for (int len = 1; len <= 4 && static_cast<std::size_t>(len) <= end; ++len) {
    std::size_t pos = end - len;
    if (sequence_length(text, pos) == len) return is_white_space(decode(text, pos, len)) ? len : 0;
  }
  return 0;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    int len = sequence_length(bytes, pos);
    if (len < 0) return false;
    pos += len;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    int len = sequence_length(bytes, pos);
    if (len > 0) {
      out.append(bytes.substr(pos, len));
      pos += len;
    } else {
      out.append(replacement);
      // An invalid run becomes one U+FFFD however many bytes it spans: F0 9F 41 gives U+FFFD then
      // A.
      pos += -len;
    }
  }
  return out;
}

std::string_view utf8_head(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  // A continuation byte at the cut means the cut falls inside a sequence.
  while (cut > 0 && (std::uint8_t(text[cut]) & 0xc0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::string utf8_shortened(std::string_view text, std::size_t max_bytes) {
  const std::string_view head = utf8_head(text, max_bytes);
  return head.size() == text.size() ? std::string(text) : std::string(head) + "…";
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

bool has_white_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    int len = sequence_length(text, pos);
    if (len > 0 && is_white_space(decode(text, pos, len))) return true;
    // Invalid bytes are skipped, never counted as white space.
    pos += len > 0 ? len : -len;
  }
  return false;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    int len = sequence_length(text, begin);
    // An invalid sequence stops the trim like any other non-white character.
    if (len <= 0 || !is_white_space(decode(text, begin, len))) break;
    begin += len;
  }
  return trim_end(text.substr(begin));
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t len = white_space_before(text, end);
    if (len == 0) break;
    end -= len;
  }
  return text.substr(0, end);
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = std::string_view::npos;  // where the current word began
  for (std::size_t pos = 0; pos < text.size();) {
    int len = sequence_length(text, pos);
    bool blank = len > 0 && is_white_space(decode(text, pos, len));
    if (blank && start != std::string_view::npos) {
      pieces.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (!blank && start == std::string_view::npos) {
      start = pos;
    }
    // Invalid bytes count as word characters.
    pos += len > 0 ? len : -len;
  }
  if (start != std::string_view::npos) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace platform
