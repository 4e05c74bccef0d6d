#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

/// The text unchanged when it is a safe bare shell word, else in single quotes.
std::string shell_quote(std::string_view text);

/// The text in double quotes, with backslash escapes for double quotes,
/// backslashes and control characters (ASCII and C1), as messages show a name.
std::string quoted(std::string_view text);

/// Standard padded base64 (RFC 4648).
std::string base64(std::string_view bytes);

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

/// The lines of extra-environment text that assign (KEY=VALUE, optional
/// "export "), trimmed, in order; blank lines, # comments and lines without "="
/// are passed over. An assignment's key is not checked here.
std::vector<std::string_view> env_assignments(std::string_view text);

/// Reads extra-environment lines (KEY=VALUE, optional "export ", # comments) in
/// order; a line holding a NUL byte is left out.
EnvPairs parse_env_lines(std::string_view text);

}  // namespace core
