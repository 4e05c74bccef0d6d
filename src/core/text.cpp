/*
 * Text helpers for messages, shell commands and the extra-environment setting: shell and message
 * quoting, base64, and reading KEY=VALUE lines. parse_env_lines builds on env_assignments, which
 * only picks out the assigning lines, and adds the key check, the "export " prefix and the quote
 * stripping.
 */
#include "core/text.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/utf8.h"

namespace core {

namespace {

// ASCII only, so the answer does not depend on the locale as isalnum's would.
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_bare_word_char(char c) {
  return is_ascii_alnum(c) || std::string_view("-_./:,=+").find(c) != std::string_view::npos;
}

// Letters, digits and underscores in any order; a leading digit is accepted.
bool is_env_key(std::string_view key) {
  return !key.empty() && std::ranges::all_of(key, [](char c) { return is_ascii_alnum(c) || c == '_'; });
}

bool is_c1_second_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 && byte <= 0x9f;
}

}  // namespace

std::string shell_quote(std::string_view text) {
  // A non-empty word of these characters needs no quotes; the empty text becomes ''.
  if (!text.empty() && std::ranges::all_of(text, is_bare_word_char)) return std::string(text);
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote closes the quoting, adds an escaped quote and reopens: it's becomes
      // 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", byte);
        } else if (byte == 0xc2 && i + 1 < text.size() && is_c1_second_byte(text[i + 1])) {
          // U+0080 to U+009F, written in UTF-8 as C2 80 to C2 9F.
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[++i]));
        } else {
          // Other bytes, including ones that are not valid UTF-8, are copied as they are and left
          // to utf8_lossy below.
          out += text[i];
        }
    }
  }
  out += '"';
  return platform::utf8_lossy(out);
}

std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      group <<= 8;
      if (j < left) group |= static_cast<unsigned char>(bytes[i + j]);
    }
    for (std::size_t j = 0; j < 4; ++j) {
      // Only left + 1 characters carry data and the rest are '=': the single byte "M" gives group
      // 0x4D0000, the characters 'T' and 'Q', then "==".
      out += j <= left ? alphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
    }
  }
  return out;
}

std::vector<std::string_view> env_assignments(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line needs no newline.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // CRLF line ends are accepted.
    if (line.ends_with('\r')) line.remove_suffix(1);

    line = platform::trim(line);
    if (line.empty() || line.starts_with('#')) continue;
    if (line.find('=') == std::string_view::npos) continue;
    // The views point into `text`, so they last only as long as its storage.
    lines.push_back(line);
  }
  return lines;
}

EnvPairs parse_env_lines(std::string_view text) {
  EnvPairs pairs;
  for (std::string_view line : env_assignments(text)) {
    // The system ends an environment entry at a NUL: the game, and every folder
    // taken from the entry (one to use or to clear), would get it cut short.
    if (line.find('\0') != std::string_view::npos) continue;
    if (line.size() >= 7 && line.starts_with("export ")) line.remove_prefix(7);
    const std::size_t equals = line.find('=');  // there is one: the line assigns
    std::string_view key = platform::trim(line.substr(0, equals));
    if (!is_env_key(key)) continue;
    // Double quotes are stripped from each end independently and repeatedly, so "a" and ""a"" both
    // give a and a lone opening quote is dropped too; single quotes are kept.
    std::string_view value = platform::trim(line.substr(equals + 1));
    while (value.starts_with('"')) value.remove_prefix(1);
    while (value.ends_with('"')) value.remove_suffix(1);
    pairs.emplace_back(std::string(key), std::string(value));
  }
  return pairs;
}

}  // namespace core
