// TROPHY.TRP and its description files, read from bytes only.

#include <algorithm>
#include <charconv>

#include "platform/utf8.h"
#include "trophies/trophies.h"

namespace trophies {
namespace {

constexpr std::size_t header_size = 64;
constexpr std::size_t entry_read = 48;
constexpr std::uint32_t most_entries = 4096;

// Reads `width` bytes at `at` with the first byte most significant: 00 00 01 02 at width 4 gives
// 258. The caller must keep the whole range inside `bytes`.
std::uint64_t big_endian(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = value << 8 | std::uint8_t(bytes[at + i]);
  return value;
}

// Turns each byte into the UTF-8 form of the code point with the same value: 0x41 stays "A", and
// 0xE9 becomes C3 A9.
std::string latin1(std::string_view bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    if (byte < 0x80) {
      text.push_back(char(byte));
    } else {
      text.push_back(char(0xC0 | byte >> 6));
      text.push_back(char(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  // Matches are found left to right without overlap, and inserted text is never searched again.
  for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out += to;
  }
  out.append(text, at);
  text = std::move(out);
}

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The number after `"KEY"`, white space, ":" and white space; nullopt when any is missing or it overflows.
std::optional<std::uint64_t> number_of(std::string_view piece, std::string_view key) {
  std::string quoted = "\"" + std::string(key) + "\"";
  // Only the first occurrence of the quoted key is examined. In `"id" : 12,` the spaces around the
  // colon are allowed and 12 is read; a minus sign leaves no digits and gives nullopt.
  std::size_t at = piece.find(quoted);
  if (at == std::string_view::npos) return std::nullopt;
  at += quoted.size();
  while (at < piece.size() && json_space(piece[at])) ++at;
  if (at >= piece.size() || piece[at] != ':') return std::nullopt;
  ++at;
  while (at < piece.size() && json_space(piece[at])) ++at;
  std::size_t end = at;
  while (end < piece.size() && piece[end] >= '0' && piece[end] <= '9') ++end;
  std::uint64_t value = 0;
  if (end == at || std::from_chars(piece.data() + at, piece.data() + end, value).ec != std::errc{}) return std::nullopt;
  return value;
}

// An unsigned 32-bit decimal: an optional "+", then digits only.
std::optional<std::uint32_t> trophy_id(std::string_view text) {
  // A lone "+" is empty once the sign is removed and is rejected. "4294967296" passes the digit
  // test but overflows from_chars, so it gives nullopt.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<TrpEntry> trp_entries(std::string_view bytes) {
  std::vector<TrpEntry> table;
  if (bytes.size() < header_size || bytes.substr(0, 4) != std::string_view("\xDC\xA2\x4D\x00", 4)) return table;
  // The entry count is capped at most_entries, so a corrupt header cannot make the loop run
  // billions of times.
  std::uint64_t count = std::min<std::uint64_t>(big_endian(bytes, 16, 4), most_entries);
  std::uint64_t stride = big_endian(bytes, 20, 4);
  // Each entry read takes 48 bytes: a 32-byte name, then an 8-byte offset and an 8-byte size. A
  // smaller stride would make entries overlap.
  if (stride < entry_read) return table;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t at = header_size + i * stride;
    // Testing `at` first keeps the subtraction from wrapping. The first entry that does not fully
    // fit ends the table.
    if (at > bytes.size() || bytes.size() - at < entry_read) break;
    std::string_view name = bytes.substr(at, 32);
    // The name ends at its first NUL, or runs the full 32 bytes when there is none.
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    std::uint64_t offset = big_endian(bytes, at + 32, 8);
    std::uint64_t size = big_endian(bytes, at + 40, 8);
    // The check is written as a subtraction so that offset plus size cannot overflow. An
    // out-of-range member is skipped while later ones are still read, which lets entry slice the
    // bytes without checks.
    if (offset > bytes.size() || size > bytes.size() - offset) continue;
    table.push_back({latin1(name), offset, size});
  }
  return table;
}

std::optional<std::string_view> entry(std::string_view bytes, const std::vector<TrpEntry>& table,
                                      std::string_view name) {
  for (const TrpEntry& member : table)
    if (same_ignoring_case(member.name, name)) return bytes.substr(member.offset, member.size);
  return std::nullopt;
}

std::optional<std::string_view> tag(std::string_view text, std::string_view name) {
  std::string open = "<" + std::string(name) + ">", close = "</" + std::string(name) + ">";
  std::size_t start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  start += open.size();
  std::size_t end = text.find(close, start);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(start, end - start);
}

std::optional<std::string_view> attr(std::string_view text, std::string_view name) {
  std::string lead = std::string(name) + "=\"";
  std::size_t start = text.find(lead);
  if (start == std::string_view::npos) return std::nullopt;
  start += lead.size();
  std::size_t end = text.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(start, end - start);
}

std::string unescape(std::string_view text) {
  std::string out(text);
  replace_all(out, "&quot;", "\"");
  replace_all(out, "&apos;", "'");
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  // &amp; goes last so that "&amp;lt;" becomes the text "&lt;" rather than "<".
  replace_all(out, "&amp;", "&");
  return out;
}

std::vector<std::pair<std::uint32_t, std::uint64_t>> parse_unlocked(std::string_view text) {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> pairs;
  // The first brace opens the whole file and is skipped. Each later brace starts one piece that
  // runs up to the next brace, so a nested object inside an entry splits that entry in two.
  std::size_t at = text.find('{');
  if (at == std::string_view::npos) return pairs;
  at = text.find('{', at + 1);
  while (at != std::string_view::npos) {
    std::size_t next = text.find('{', at + 1);
    std::string_view piece =
        text.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    auto id = number_of(piece, "id");
    auto time = number_of(piece, "timestamp");
    // An id past 32 bits names no trophy.
    if (id && time && *id <= 0xFFFFFFFF) pairs.emplace_back(std::uint32_t(*id), *time);
    at = next;
  }
  return pairs;
}

std::string description_name(std::string_view language) {
  static constexpr std::pair<std::string_view, std::string_view> files[] = {
      {"ja", "TROP_00.SFM"}, {"fr", "TROP_02.SFM"}, {"es", "TROP_03.SFM"}, {"de", "TROP_04.SFM"}, {"it", "TROP_05.SFM"},
      {"nl", "TROP_06.SFM"}, {"pt", "TROP_07.SFM"}, {"ru", "TROP_08.SFM"}, {"ko", "TROP_09.SFM"}, {"zh", "TROP_11.SFM"},
      {"fi", "TROP_12.SFM"}, {"sv", "TROP_13.SFM"}, {"da", "TROP_14.SFM"}, {"no", "TROP_15.SFM"}, {"pl", "TROP_16.SFM"},
  };
  // The first two bytes are used only when they end on a character boundary, meaning the third
  // byte is not a UTF-8 continuation byte. "pt-BR" gives "pt" and so TROP_07.SFM; "en" matches no
  // row and gets TROP.SFM.
  bool two_letters = language.size() == 2 || (language.size() > 2 && (std::uint8_t(language[2]) & 0xC0) != 0x80);
  if (two_letters)
    for (auto [code, file] : files)
      if (language.substr(0, 2) == code) return std::string(file);
  return "TROP.SFM";
}

std::string comm_id(std::string_view folder) {
  // The last "_00" is the one used: "ABC_00_00" gives "ABC_00", and a name without "_00" gives an
  // empty id.
  std::size_t at = folder.rfind("_00");
  return at == std::string_view::npos ? std::string() : std::string(folder.substr(0, at));
}

TrophyList parse_description(std::string_view text) {
  TrophyList list;
  if (auto title = tag(text, "title-name")) list.title = unescape(*title);
  // The trailing space stops the opener from matching longer tag names that only begin with
  // "trophy".
  constexpr std::string_view opener = "<trophy ";
  std::size_t at = text.find(opener);
  while (at != std::string_view::npos) {
    std::size_t next = text.find(opener, at + opener.size());
    std::string_view piece = text.substr(
        at + opener.size(), next == std::string_view::npos ? std::string_view::npos : next - at - opener.size());
    at = next;
    // Attributes are read only from the opening tag, up to its first '>', so text in the name or
    // detail cannot supply them.
    std::string_view head = piece.substr(0, std::min(piece.find('>'), piece.size()));
    auto id_text = attr(head, "id");
    auto id = id_text ? trophy_id(*id_text) : std::nullopt;
    // A trophy whose id is missing or is not a 32-bit decimal is dropped.
    if (!id) continue;
    std::string_view body = piece.substr(0, std::min(piece.find("</trophy>"), piece.size()));
    Trophy trophy;
    trophy.id = *id;
    trophy.grade = std::string(attr(head, "ttype").value_or(""));
    if (auto name = tag(body, "name")) trophy.name = unescape(*name);
    if (auto detail = tag(body, "detail")) trophy.detail = unescape(*detail);
    // The trophy is hidden only when the attribute is exactly "yes"; an absent attribute or any
    // other value leaves it visible.
    trophy.hidden = attr(head, "hidden") == std::optional<std::string_view>("yes");
    list.trophies.push_back(std::move(trophy));
  }
  return list;
}

}  // namespace trophies
