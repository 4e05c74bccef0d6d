#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace core {

/// A release the update service found newer than the running launcher.
struct PendingUpdate {
  std::string version;
  std::string url;        // the package address
  std::string signature;  // base64 of the package's minisign signature file
};

/// Called for every received chunk with its length and the announced size, if any.
using ChunkCallback = std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>;

/// The window shell's update service, built for one install. Every failure is one
/// text that reaches the page unchanged.
class UpdateService {
 public:
  virtual ~UpdateService() = default;

  /// Reads the release manifest: the newer release, or nothing.
  virtual std::expected<std::optional<PendingUpdate>, std::string> check() = 0;

  /// Downloads the package (calling `on_chunk`, then `on_downloaded` once),
  /// verifies its signature and replaces the application bundle with it.
  virtual std::expected<void, std::string> download_and_install(const PendingUpdate& update,
                                                                const ChunkCallback& on_chunk,
                                                                const std::function<void()>& on_downloaded) = 0;
};

}  // namespace core
