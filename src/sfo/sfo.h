#pragma once

// PARAM.SFO and PARAM.PFD: the binary parameter file the console and the
// emulator keep, the port's short text form, and the port's text list of
// protected files. Everything here but `read_sfo` and `previous_port_pfd` is a
// pure function over bytes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sfo {

/// Entry formats of the binary file.
inline constexpr std::uint16_t psf_raw = 0x0004;
inline constexpr std::uint16_t psf_utf8 = 0x0204;
inline constexpr std::uint16_t psf_u32 = 0x0404;

/// More index records than this are never read.
inline constexpr std::uint32_t psf_max_entries = 512;

/// Keys and data areas of a binary file may add up to at most this many times
/// its size: records of a well-formed file never share bytes, so they add up
/// to less than the file, while crafted ones pointing at the same bytes again
/// would make reading and writing it back cost far more than its size.
inline constexpr std::uint64_t psf_max_expansion = 4;

/// PARAM.SFO and PARAM.PFD files larger than this are not read.
inline constexpr std::uint64_t param_file_max_bytes = 1024 * 1024;

/// One entry of a binary parameter file.
struct PsfEntry {
  std::string key;
  std::uint16_t format = psf_raw;  // other values are kept and written back as they are
  std::string data;                // exactly the bytes in use, without the padding
  std::uint32_t max_len = 0;       // bytes reserved; never below data.size() once read

  /// A 0x0404 entry holding `value` little-endian, maximum length 4.
  static PsfEntry int_entry(std::string key, std::uint32_t value);
  /// A 0x0204 entry of maximum length `max_len` holding `text` as `set_str` cuts it.
  static PsfEntry str_entry(std::string key, std::string_view text, std::uint32_t max_len);

  /// Replaces the data with the text cut to max_len - 1 bytes (never inside a
  /// UTF-8 sequence) followed by one NUL.
  void set_str(std::string_view text);
  /// The value as text: a 0x0404 entry of at least 4 bytes in decimal, anything
  /// else as UTF-8 (invalid sequences replaced) without trailing NULs.
  std::string as_string() const;

  bool operator==(const PsfEntry&) const = default;
};

/// Key to value text, ordered by the keys' bytes.
using SfoMap = std::map<std::string, std::string>;

/// The entries of a binary parameter file in file order, or nullopt when the
/// bytes are not a well-formed one (one bad entry rejects the whole file, and
/// so do keys and data areas adding up to more than `psf_max_expansion` times
/// the size of the bytes).
std::optional<std::vector<PsfEntry>> psf_parse(std::string_view bytes);

/// The bytes of a binary parameter file: entries sorted (stably) by key bytes.
/// Entries whose key would start past the 16-bit key offset are left out.
std::string psf_write(const std::vector<PsfEntry>& entries);

/// The parameter map of either form: binary when `psf_parse` accepts the bytes,
/// else KEY=value text lines (continuation lines join the previous value).
SfoMap sfo_values(std::string_view bytes);

/// The bytes of a parameter file: a regular file (links followed) of at most
/// `param_file_max_bytes`, read without waiting on a FIFO; nullopt otherwise.
std::optional<std::string> read_param_file(const std::filesystem::path& path);

/// `sfo_values` of the file's bytes (`read_param_file`), or nullopt when it cannot be read.
std::optional<SfoMap> read_sfo(const std::filesystem::path& path);

/// The five values of the port's text PARAM.SFO.
struct PortSfo {
  std::string title;
  std::string sub_title;
  std::string detail;
  std::uint32_t attribute = 0;
  std::string list_param;
};

/// "TITLE=..\nSUB_TITLE=..\nDETAIL=..\nATTRIBUTE=..\nLIST_PARAM=..\n", values unescaped.
std::string port_sfo_text(const PortSfo& sfo);

/// The protected-file list of a text PARAM.PFD, or nullopt for invalid UTF-8 or
/// any name that fails `safe_component` or is longer than 63 bytes.
std::optional<std::vector<std::string>> text_pfd(std::string_view bytes);

/// The text PARAM.PFD layout: each name followed by a line feed.
std::string pfd_text(const std::vector<std::string>& names);

/// `text_pfd` of "PARAM.PFD" in the folder (`read_param_file`), or nullopt when it cannot be read.
std::optional<std::vector<std::string>> previous_port_pfd(const std::filesystem::path& folder);

/// Whether the text may be one file or folder name inside a save folder:
/// 1 to 255 bytes, not "." or "..", no "/", ":", "\" or NUL.
bool safe_component(std::string_view name);

}  // namespace sfo
