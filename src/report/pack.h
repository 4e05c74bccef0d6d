#pragma once

// A report folder packed into one ZIP archive to hand over: the home folder
// hidden in its texts, its frames as PNG.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace report {

/// The home folder as texts show it: HOME, else USERPROFILE, else ".".
std::string home_text();

/// Every file of the report (but the capture trigger, archives and partial
/// files) into `archive`: text files with `home` shown as "~" when it is at
/// least 2 bytes, frames as PNG. Answers the archive's size. Packs run one at a
/// time: two packs of one report would share the writer's temporary file.
std::expected<std::uint64_t, std::string> pack(const std::filesystem::path& report,
                                               const std::filesystem::path& archive, std::string_view home);

}  // namespace report
