/*
 * Reads and writes parameter files in two forms. `psf_parse` decodes the little-endian binary
 * layout, checking every index record against the file's bounds and capping what all entries may
 * decode to. `psf_write` lays entries back out as header, index, padded key table and data table.
 * `sfo_values` prefers the binary reading and falls back to KEY=value text lines.
 * `read_param_file` bounds what is read from disk, and the PFD helpers turn a list of names, one
 * per line, into a vector and back, rejecting any name `safe_component` refuses.
 */
#include "sfo/sfo.h"

#include <algorithm>

#include "platform/regular_file.h"
#include "platform/utf8.h"

namespace sfo {
namespace {

// Header: 4 bytes at 0x00 magic "\0PSF", 4 at 0x04 version, 4 at 0x08 key table
// start, 4 at 0x0C data table start, 4 at 0x10 entry count.
constexpr std::size_t header_size = 20;
// Index record: 2 bytes at 0x00 key offset, 2 at 0x02 format, 4 at 0x04 data
// length, 4 at 0x08 maximum length, 4 at 0x0C data offset.
constexpr std::size_t record_size = 16;
// The magic starts with a NUL, so its length is given explicitly; a plain literal would end at the
// first byte.
constexpr std::string_view magic{"\0PSF", 4};
// Written into every header by `psf_write`; `psf_parse` does not check it.
constexpr std::uint32_t version = 0x00000101;

// Little-endian: bytes 0x34 0x12 give 0x1234. The caller must keep `at + 1` inside the bytes.
std::uint32_t read_u16(std::string_view bytes, std::size_t at) {
  return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8;
}

// Low half first, so bytes 78 56 34 12 give 0x12345678.
std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  return read_u16(bytes, at) | read_u16(bytes, at + 2) << 16;
}

// Low byte first, the order `read_u16` expects.
void put_u16(std::string& out, std::uint32_t value) {
  out.push_back(char(value & 0xff));
  out.push_back(char((value >> 8) & 0xff));
}

void put_u32(std::string& out, std::uint32_t value) {
  put_u16(out, value & 0xffff);
  put_u16(out, value >> 16);
}

// Text keys are uppercase ASCII, digits and '_' only, so "title=x" is not a key line.
bool key_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

SfoMap text_values(std::string_view bytes) {
  // Invalid UTF-8 is replaced first, so every value is valid text.
  const std::string text = platform::utf8_lossy(bytes);
  SfoMap values;
  std::string* current = nullptr;
  std::size_t start = 0;
  // Every line is handled, including a last one without a line feed; CRLF endings lose their CR.
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view line =
        std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::size_t eq = line.find('=');
    // A key line has a non-empty run of key characters before its first '='; a repeated key
    // overwrites the earlier value, and later continuation lines join the new one.
    const bool key_line = eq != std::string_view::npos && eq > 0 &&
                          std::all_of(line.begin(), line.begin() + std::ptrdiff_t(eq), key_char);
    if (key_line) {
      current = &(values[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1)));
    } else if (current) {
      current->push_back('\n');
      current->append(line);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A file ending in a line feed leaves a final empty line that added "\n" to the last value; this
  // removes it, so "TITLE=A\n" gives "A". Only the last value is touched.
  if (current && !current->empty() && current->back() == '\n') current->pop_back();
  return values;
}

}  // namespace

PsfEntry PsfEntry::int_entry(std::string key, std::uint32_t value) {
  // 4 data bytes, so `max_len` 4 leaves no padding.
  PsfEntry entry{std::move(key), psf_u32, {}, 4};
  put_u32(entry.data, value);
  return entry;
}

PsfEntry PsfEntry::str_entry(std::string key, std::string_view text, std::uint32_t max_len) {
  PsfEntry entry{std::move(key), psf_utf8, {}, max_len};
  entry.set_str(text);
  return entry;
}

void PsfEntry::set_str(std::string_view text) {
  // One byte is kept for the NUL: `max_len` 128 allows 127 bytes of text.
  const std::size_t limit = max_len == 0 ? 0 : max_len - 1;
  data.assign(platform::utf8_head(text, limit));
  data.push_back('\0');
}

std::string PsfEntry::as_string() const {
  // A u32 entry shorter than 4 bytes falls through to the text reading.
  if (format == psf_u32 && data.size() >= 4) return std::to_string(read_u32(data, 0));
  std::string text = platform::utf8_lossy(data);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::optional<std::vector<PsfEntry>> psf_parse(std::string_view bytes) {
  // Needing `header_size` bytes makes the five header words readable.
  if (bytes.size() < header_size || bytes.substr(0, 4) != magic) return std::nullopt;
  const std::uint64_t size = bytes.size();
  const std::uint64_t key_table = read_u32(bytes, 8);
  const std::uint64_t data_table = read_u32(bytes, 12);
  // The count is capped, so a huge count field cannot make the loop run long.
  const std::uint64_t count = std::min(read_u32(bytes, 16), psf_max_entries);

  // What the entries hold in keys and data areas, checked before each copy.
  const std::uint64_t budget = psf_max_expansion * size;
  std::uint64_t decoded = 0;

  std::vector<PsfEntry> entries;
  // The reservation is bounded by how many records the file could hold, so a large count field
  // reserves no memory for records that cannot exist.
  entries.reserve(std::size_t(std::min<std::uint64_t>(count, size / record_size)));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t record = header_size + record_size * i;
    // Every index record must lie wholly inside the bytes, else the whole file is rejected.
    if (record + record_size > size) return std::nullopt;
    const std::size_t at = std::size_t(record);

    // Sums of 32-bit fields in 64-bit arithmetic cannot wrap.
    const std::uint64_t key_start = key_table + read_u16(bytes, at);
    if (key_start >= size) return std::nullopt;
    // The key must end with a NUL inside the file.
    const std::size_t key_end = bytes.find('\0', std::size_t(key_start));
    if (key_end == std::string_view::npos) return std::nullopt;

    const std::uint64_t data_len = read_u32(bytes, at + 4);
    const std::uint64_t data_start = data_table + read_u32(bytes, at + 12);
    if (data_start + data_len > size) return std::nullopt;

    // A reserved area cannot reach past the end of the file: a damaged length
    // would otherwise make `psf_write` pad the entry out to gigabytes.
    const std::uint64_t room = size - data_start;
    // Example: size 1000, data at 900 with length 20 and a stored maximum of 100,000 give
    // min(100,000, 100) = 100, and max(100, 20) = 100.
    const std::uint64_t max_len = std::max(std::min<std::uint64_t>(read_u32(bytes, at + 8), room), data_len);
    // The key's length is counted without its NUL.
    decoded += (key_end - key_start) + max_len;
    // Example: a 400-byte file allows 1,600 bytes; records that each claim the same 300-byte area
    // are rejected at the sixth.
    if (decoded > budget) return std::nullopt;

    PsfEntry entry;
    entry.key = platform::utf8_lossy(bytes.substr(std::size_t(key_start), key_end - std::size_t(key_start)));
    // Unknown formats are kept as they are for writing back.
    entry.format = std::uint16_t(read_u16(bytes, at + 2));
    entry.data.assign(bytes.substr(std::size_t(data_start), std::size_t(data_len)));
    entry.max_len = std::uint32_t(max_len);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string psf_write(const std::vector<PsfEntry>& given) {
  // Sorting pointers avoids copying entries; a stable sort keeps entries with equal keys in their
  // given order.
  std::vector<const PsfEntry*> sorted;
  sorted.reserve(given.size());
  for (const PsfEntry& entry : given) sorted.push_back(&entry);
  // std::string compares as unsigned bytes (char_traits<char>::compare), so a
  // prefix sorts first and high bytes sort last.
  std::stable_sort(sorted.begin(), sorted.end(), [](const PsfEntry* a, const PsfEntry* b) { return a->key < b->key; });

  std::string index;
  std::string keys;
  std::string data;
  std::uint32_t count = 0;
  for (const PsfEntry* entry : sorted) {
    // The key offset is 16 bits wide: an entry whose key would start beyond it
    // cannot be written, so it is left out rather than pointing at a wrong key.
    if (keys.size() > 0xffff) continue;
    const auto data_len = std::uint32_t(entry->data.size());
    // The reserved area is never smaller than the data; the difference is written as NUL padding.
    const std::uint32_t area = std::max(entry->max_len, data_len);
    put_u16(index, std::uint32_t(keys.size()));
    put_u16(index, entry->format);
    put_u32(index, data_len);
    put_u32(index, area);
    put_u32(index, std::uint32_t(data.size()));
    keys.append(entry->key);
    keys.push_back('\0');
    data.append(entry->data);
    data.append(area - data_len, '\0');
    ++count;
  }
  // The key table is padded with NULs to a multiple of 4: 13 bytes gain 3.
  keys.append((4 - keys.size() % 4) % 4, '\0');

  // The key table follows the header and index, and the data table follows the padded keys; both
  // offsets go into the header.
  const auto key_table = std::uint32_t(header_size + record_size * count);
  std::string out(magic);
  put_u32(out, version);
  put_u32(out, key_table);
  put_u32(out, key_table + std::uint32_t(keys.size()));
  put_u32(out, count);
  out += index;
  out += keys;
  out += data;
  return out;
}

SfoMap sfo_values(std::string_view bytes) {
  if (auto entries = psf_parse(bytes)) {
    SfoMap values;
    // When a key repeats, the last entry's value wins.
    for (const PsfEntry& entry : *entries) values[entry.key] = entry.as_string();
    return values;
  }
  // Anything `psf_parse` rejects, empty bytes included, is read as text.
  return text_values(bytes);
}

std::optional<std::string> read_param_file(const std::filesystem::path& path) {
  auto bytes = platform::read_regular_file(path, param_file_max_bytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::optional<SfoMap> read_sfo(const std::filesystem::path& path) {
  auto bytes = read_param_file(path);
  if (!bytes) return std::nullopt;
  return sfo_values(*bytes);
}

std::string port_sfo_text(const PortSfo& sfo) {
  // Values are written as they are, so a line feed inside one reads back as a continuation line.
  return "TITLE=" + sfo.title + "\nSUB_TITLE=" + sfo.sub_title + "\nDETAIL=" + sfo.detail +
         "\nATTRIBUTE=" + std::to_string(sfo.attribute) + "\nLIST_PARAM=" + sfo.list_param + "\n";
}

std::optional<std::vector<std::string>> text_pfd(std::string_view bytes) {
  if (!platform::is_utf8(bytes)) return std::nullopt;
  std::vector<std::string> names;
  std::size_t start = 0;
  // A final line feed adds no empty name, and blank or whitespace-only lines are skipped after
  // trimming.
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view name = platform::trim(bytes.substr(start, end - start));
    start = end + 1;
    if (name.empty()) continue;
    // One bad name rejects the whole list.
    if (!safe_component(name) || name.size() > 63) return std::nullopt;
    names.emplace_back(name);
  }
  return names;
}

std::string pfd_text(const std::vector<std::string>& names) {
  std::string out;
  // Each name ends with a line feed, so `text_pfd` reads back names that are already trimmed and
  // non-empty.
  for (const std::string& name : names) out += name + "\n";
  return out;
}

std::optional<std::vector<std::string>> previous_port_pfd(const std::filesystem::path& folder) {
  auto bytes = read_param_file(folder / "PARAM.PFD");
  if (!bytes) return std::nullopt;
  return text_pfd(*bytes);
}

bool safe_component(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  // The set is given length 4 so that it includes the NUL.
  return name.find_first_of(std::string_view("/:\\\0", 4)) == std::string_view::npos;
}

}  // namespace sfo
