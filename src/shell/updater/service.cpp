/*
 * Turns a release manifest into an offer and carries an accepted offer from download to swap.
 * pending_update sorts one manifest body into an offer, nothing, or a refusal. Service::check asks
 * each endpoint in order until one answer settles it. download_and_install checks the bundle, key
 * and url, then downloads beside the bundle, verifies, unpacks and swaps. It clears the hidden
 * leftovers both before and after that work. make_service reads the key up front, so an unreadable
 * key fails at build time.
 */
#include "shell/updater/service.h"

#include <utility>

#include "platform/bundle.h"
#include "platform/self.h"
#include "platform/utf8.h"
#include "shell/updater/minisign.h"
#include "shell/updater/package.h"
#include "update/manifest.h"
#include "update/version.h"

namespace shell::updater {
namespace fs = std::filesystem;

std::expected<std::optional<core::PendingUpdate>, Refusal> pending_update(std::string_view manifest_body,
                                                                          std::string_view running_version) {
  auto manifest = update::parse_manifest(manifest_body);
  if (!manifest) return std::unexpected(Refusal{Refusal::unreadable_manifest, "the release manifest is not readable"});
  // A release that is not newer is no offer rather than an error, and is decided before the
  // package fields, so an old manifest may lack them.
  if (!update::is_newer(manifest->version, running_version)) return std::nullopt;
  // A signature that is only whitespace counts as missing.
  if (!manifest->url || !manifest->signature || platform::trim(*manifest->signature).empty()) {
    return std::unexpected(Refusal{Refusal::no_package, "the release has no package for this machine"});
  }
  // Only a package over https with a signature is offered for the install.
  if (!manifest->installable) {
    // The url is known to be set here because the check above passed.
    return std::unexpected(Refusal{Refusal::not_https, "the update address is not https: " + *manifest->url});
  }
  return core::PendingUpdate{manifest->version, *manifest->url, *manifest->signature};
}

Service::Service(Settings settings, Target target, HttpOptions http, SwapSteps steps)
    : m_settings(std::move(settings)),
      m_target(std::move(target)),
      m_http(std::move(http)),
      m_steps(std::move(steps)) {}

// Transport errors, statuses other than 200 and 404, and unreadable manifests record the last
// error and move on. A 404 is passed over without recording anything. An offer, a "nothing newer",
// or any other refusal ends the search at once.
std::expected<std::optional<core::PendingUpdate>, std::string> Service::check() {
  std::optional<std::string> last_error;
  for (const auto& endpoint : m_settings.endpoints) {
    auto answer = get_text(endpoint, m_http);
    if (!answer) {
      last_error = answer.error();
      continue;
    }
    if (answer->status == 404) continue;
    if (answer->status != 200) {
      last_error = "the release host answered HTTP " + std::to_string(answer->status);
      continue;
    }
    auto pending = pending_update(answer->body, m_target.version);
    if (!pending && pending.error().kind == Refusal::unreadable_manifest) {
      last_error = std::move(pending.error().text);
      continue;
    }
    // no_package and not_https refusals are final, so later endpoints are not asked.
    if (!pending) return std::unexpected(std::move(pending.error().text));
    return std::move(*pending);
  }
  // For example, if endpoint A answers HTTP 500 and B answers 404, the result is A's error, since
  // B recorded nothing.
  if (last_error) return std::unexpected(*last_error);
  return std::nullopt;
}

std::expected<void, std::string> Service::download_and_install(const core::PendingUpdate& update,
                                                               const core::ChunkCallback& on_chunk,
                                                               const std::function<void()>& on_downloaded) {
  if (!m_target.bundle || !m_target.executable) {
    return std::unexpected(std::string("the launcher is not running from an app bundle"));
  }
  // For example, bundle /Apps/X.app with program /Apps/X.app/Contents/MacOS/x gives
  // Contents/MacOS/x. A program outside the bundle starts with ".." and is refused.
  const fs::path executable = m_target.executable->lexically_relative(*m_target.bundle);
  if (executable.empty() || *executable.begin() == "..") {
    return std::unexpected(std::string("the launcher's program is not inside its app bundle"));
  }
  // The key is read again before any download, so an unreadable key costs no transfer.
  auto key = read_public_key(m_settings.pubkey);
  if (!key) return std::unexpected(key.error());
  // The update is passed in by the caller, so https is required again here.
  if (!update.url.starts_with("https://")) return std::unexpected("the update address is not https: " + update.url);

  const auto paths = SwapPaths::beside(*m_target.bundle);
  // Clears leftovers from an interrupted install, which may also put an old bundle stranded in
  // ".previous" back first.
  clear_leftovers(paths);
  auto downloaded = download_to(update.url, paths.download, m_http, on_chunk);
  if (!downloaded) {
    clear_leftovers(paths);
    return std::unexpected(downloaded.error());
  }
  // Runs only after a complete download, before any verification.
  on_downloaded();

  // Gathers verify, unpack and swap so every exit from them passes through the single
  // clear_leftovers below.
  auto outcome = [&]() -> std::expected<void, std::string> {
    auto verified = verify_package(*key, update.signature, paths.download, update.version);
    if (!verified) return verified;
    auto bundle = unpack_package(paths.download, paths.incoming, executable);
    if (!bundle) return std::unexpected(bundle.error());
    return swap_bundle(paths, *bundle, m_steps);
  }();
  // After a swap, the old bundle sits inside ".incoming" (exchange) or at ".previous" (renames),
  // so this removes it too.
  clear_leftovers(paths);
  return outcome;
}

std::expected<std::unique_ptr<core::UpdateService>, std::string> make_service(const Settings& settings,
                                                                              std::string running_version,
                                                                              std::chrono::seconds timeout) {
  // The key is only checked here, not kept; download_and_install reads it again.
  if (auto key = read_public_key(settings.pubkey); !key) return std::unexpected(key.error());
  // The bundle and program paths are read once, when the service is built.
  Target target{std::move(running_version), platform::app_bundle(), platform::executable_path()};
  HttpOptions http{timeout, settings.ca_file};
  return std::make_unique<Service>(settings, std::move(target), http);
}

}  // namespace shell::updater
