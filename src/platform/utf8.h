#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Whether the bytes are well-formed UTF-8.
bool is_utf8(std::string_view bytes);

/// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

/// The longest start of the text of at most `max_bytes` bytes that does not
/// end inside a UTF-8 sequence.
std::string_view utf8_head(std::string_view text, std::size_t max_bytes);

/// The text when it holds at most `max_bytes` bytes; else its `utf8_head` with
/// "…" after it, so a shortened message does not pass for the whole one.
std::string utf8_shortened(std::string_view text, std::size_t max_bytes);

/// A path as text, bytes that are not UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

/// Whether any code point of the text is ASCII or Unicode white space.
bool has_white_space(std::string_view text);

/// Trims ASCII and Unicode white space at both ends (as the launcher's texts are trimmed).
std::string_view trim(std::string_view text);

/// Trims ASCII and Unicode white space at the end only.
std::string_view trim_end(std::string_view text);

/// The pieces of the text between runs of ASCII and Unicode white space.
std::vector<std::string_view> words(std::string_view text);

}  // namespace platform
