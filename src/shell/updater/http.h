#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace shell::updater {

/// The most bytes a package download may bring. The app bundle (the launcher
/// program with its libraries and page, and the port's sources) is some tens of
/// MB, its gzip tar less; 512 MiB leaves room for ten times that while a hostile
/// or broken server cannot fill the disk beside the bundle.
inline constexpr std::uint64_t max_package_bytes = std::uint64_t{512} << 20;

/// How every request of the update service is made.
struct HttpOptions {
  std::chrono::seconds timeout{300};
  std::optional<std::filesystem::path> ca_file;    // trust only this CA (tests)
  std::uint64_t max_download = max_package_bytes;  // whole MiB; smaller in tests
};

struct HttpAnswer {
  long status = 0;
  std::string body;
};

/// GET over https only (redirects too); a small body kept in memory.
std::expected<HttpAnswer, std::string> get_text(const std::string& url, const HttpOptions& options);

/// GET over https only into `file` (created new), calling `on_chunk` with each
/// chunk's length and the announced size. A status of 400 or more fails, and so
/// does a package over `max_download`: refused before its first byte when its
/// announced size is over, else stopped once the bytes received pass it.
std::expected<void, std::string> download_to(
    const std::string& url, const std::filesystem::path& file, const HttpOptions& options,
    const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>& on_chunk);

}  // namespace shell::updater
