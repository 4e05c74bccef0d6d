#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace shell::updater {

/// How every request of the update service is made.
struct HttpOptions {
  std::chrono::seconds timeout{300};
  std::optional<std::filesystem::path> ca_file;  // trust only this CA (tests)
};

struct HttpAnswer {
  long status = 0;
  std::string body;
};

/// GET over https only (redirects too); a small body kept in memory.
std::expected<HttpAnswer, std::string> get_text(const std::string& url, const HttpOptions& options);

/// GET over https only into `file` (created new), calling `on_chunk` with each
/// chunk's length and the announced size. A status of 400 or more fails.
std::expected<void, std::string> download_to(
    const std::string& url, const std::filesystem::path& file, const HttpOptions& options,
    const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>& on_chunk);

}  // namespace shell::updater
