#pragma once

#include <string>
#include <string_view>

namespace platform {

/// Unicode's full lower-case mapping of UTF-8 text (as Rust's and Python's
/// lower-casing apply it: "İ" becomes "i̇", a word-final "Σ" becomes "ς").
/// Bytes that are not UTF-8 become U+FFFD first.
std::string lower_case(std::string_view text);

}  // namespace platform
