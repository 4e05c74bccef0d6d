#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace core {

struct DirUsage {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};

/// Total size and file count under a folder, at any depth; links are counted, never followed.
DirUsage dir_usage(const std::filesystem::path& dir);

/// Pictures larger than this are not turned into data URLs.
inline constexpr std::uint64_t data_url_max_bytes = 32 * 1024 * 1024;

/// "data:{media};base64,{...}" of the whole file, or nullopt when it cannot be
/// read: only a regular file (links followed) of at most `data_url_max_bytes`.
std::optional<std::string> data_url(const std::filesystem::path& path, std::string_view media_type);

}  // namespace core
