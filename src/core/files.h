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

/// Total size and file count under a folder; links are counted, never followed.
DirUsage dir_usage(const std::filesystem::path& dir);

/// "data:{media};base64,{...}" of the whole file, or nullopt when it cannot be read.
std::optional<std::string> data_url(const std::filesystem::path& path, std::string_view media_type);

}  // namespace core
