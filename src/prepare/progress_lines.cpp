/*
 * Formats the windowless setup's progress lines and cleans children's output lines before they are
 * echoed. Reporter carries the highest fraction and the last printed fraction and text between
 * calls, so that repeated updates can be dropped. strip_esc and log_line keep no state.
 */
#include "prepare/progress_lines.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "platform/utf8.h"

namespace prepare {
namespace {

constexpr char escape = '\x1b';

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool starts_with_progress(std::string_view text) {
  constexpr std::string_view word = "progress";
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> Reporter::update(double fraction, std::string_view text) {
  // Fractions outside 0..1 are clamped, and a lower fraction never lowers m_high, so the printed
  // value only rises.
  m_high = std::max(m_high, std::clamp(fraction, 0.0, 1.0));
  // Makes the first arrival at 1 print even when the text is unchanged and the rise is under
  // 0.005.
  const bool reached_the_end = m_high >= 1 && m_last_printed < 1;
  // For example, after "progress 0.300 Building" a call with 0.303 and the same text is dropped,
  // 0.310 prints, and any different text prints at once.
  if (m_printed && text == m_last_text && m_high < m_last_printed + 0.005 && !reached_the_end) return std::nullopt;
  m_printed = true;
  m_last_printed = m_high;
  m_last_text = std::string(text);
  // The fraction has three decimals, and the text is rejoined from platform::words with single
  // blanks.
  return fmt::format("progress {:.3f} {}", m_high, fmt::join(platform::words(text), " "));
}

std::string Reporter::update_always(double fraction, std::string_view text) {
  // Clearing m_printed turns off the thinning test, so update always answers here and the
  // dereference is valid.
  m_printed = false;
  return *update(fraction, text);
}

std::string strip_esc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only ESC followed by "[" starts a sequence; a lone ESC is copied through.
    if (text[i] == escape && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < text.size() && !is_ascii_letter(text[end])) ++end;
      i = end;  // the closing letter too; past the end when there is none
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string log_line(std::string_view line) {
  std::string text = strip_esc(line);
  if (text.starts_with("LOG ")) text.erase(0, 4);
  if (starts_with_progress(text)) text.insert(0, "  ");
  return text;
}

}  // namespace prepare
