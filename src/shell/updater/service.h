#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/update_service.h"
#include "shell/updater/http.h"
#include "shell/updater/swap.h"

namespace shell::updater {

/// What the service is built from: the embedded configuration, or the test host's.
struct Settings {
  std::vector<std::string> endpoints;  // release manifests, tried in order
  std::string pubkey;                  // base64 of the two-line minisign public-key file
  std::optional<std::filesystem::path> ca_file;
};

/// Why a release manifest offers nothing to install, with the text the page shows.
struct Refusal {
  enum Kind { unreadable_manifest, no_package, not_https };
  Kind kind;
  std::string text;
};

/// What the service makes of a release manifest's body: the newer release with
/// its https package and signature, nothing when it is not newer than
/// `running_version`, or why it is refused.
std::expected<std::optional<core::PendingUpdate>, Refusal> pending_update(std::string_view manifest_body,
                                                                          std::string_view running_version);

/// The running launcher the service replaces.
struct Target {
  std::string version;
  std::optional<std::filesystem::path> bundle;      // nullopt outside an app bundle
  std::optional<std::filesystem::path> executable;  // the running program, inside the bundle
};

/// The update service: reads the manifest, downloads the package beside the
/// bundle, checks its signature, unpacks it and swaps it in.
class Service final : public core::UpdateService {
 public:
  Service(Settings settings, Target target, HttpOptions http, SwapSteps steps = SwapSteps::system());

  std::expected<std::optional<core::PendingUpdate>, std::string> check() override;
  std::expected<void, std::string> download_and_install(const core::PendingUpdate& update,
                                                        const core::ChunkCallback& on_chunk,
                                                        const std::function<void()>& on_downloaded) override;

 private:
  Settings m_settings;
  Target m_target;
  HttpOptions m_http;
  SwapSteps m_steps;
};

/// Builds the service for the running launcher; fails when the key is unreadable.
std::expected<std::unique_ptr<core::UpdateService>, std::string> make_service(const Settings& settings,
                                                                              std::string running_version,
                                                                              std::chrono::seconds timeout);

}  // namespace shell::updater
