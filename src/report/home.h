#pragma once

#include <string>
#include <string_view>

namespace report {

/// `text` with every occurrence of `home` shown as "~", read left to right
/// (occurrences do not overlap).
std::string tilde_home(std::string_view text, std::string_view home);

}  // namespace report
