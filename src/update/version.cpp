/*
 * Reads dotted version numbers and compares a release against the running version. version_parts
 * drops leading v's and any pre-release or build suffix, then splits the rest into numbers.
 * is_newer pads the shorter list with zeros, so 1.2 equals 1.2.0. When the numbers are equal, the
 * release wins only over a running pre-release.
 */
#include "update/version.h"

#include <charconv>

#include "platform/utf8.h"

namespace update {
namespace {

std::string_view before_build(std::string_view text) { return text.substr(0, text.find('+')); }

bool is_prerelease(std::string_view text) { return before_build(text).find('-') != std::string_view::npos; }

}  // namespace

std::string_view strip_v(std::string_view text) {
  text = platform::trim(text);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

std::optional<std::vector<std::uint64_t>> version_parts(std::string_view text) {
  text = platform::trim(text);
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  // Example: "1.2.3-rc.1+b5" keeps "1.2.3". An empty piece, as in "1..2" or a trailing dot, fails
  // in the loop below.
  text = text.substr(0, text.find_first_of("-+"));
  std::vector<std::uint64_t> parts;
  while (true) {
    auto dot = text.find('.');
    auto piece = text.substr(0, dot);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (piece.empty() || ec != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    // from_chars takes no sign, so only digits got here.
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

bool is_newer(std::string_view release, std::string_view running) {
  auto a = version_parts(release);
  auto b = version_parts(running);
  if (!a || !b) return false;
  a->resize(std::max(a->size(), b->size()), 0);
  b->resize(a->size(), 0);
  if (*a != *b) return *a > *b;
  // Equal numbers: release 1.2.0-rc against running 1.2 is not newer, while release 1.2 against
  // running 1.2.0-rc.1 is.
  return is_prerelease(running) && !is_prerelease(release);
}

}  // namespace update
