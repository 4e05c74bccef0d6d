#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/app.h"
#include "platform/json.h"
#include "update/manifest.h"

namespace update {

/// The answer of check_updates.
struct UpdateInfo {
  std::string app_version;
  std::optional<std::string> sources_commit;
  std::optional<std::string> installed_commit;
  bool rebuild_suggested = false;
  bool disabled = false;
  bool checked_online = false;
  std::optional<std::string> latest_version;
  std::optional<std::string> latest_url;
  std::optional<std::string> latest_notes;
  std::optional<std::string> latest_date;
  bool newer_release = false;
  std::optional<std::string> check_error;
  std::optional<std::string> install_blocker;
  std::optional<std::string> installed_pending;
};

platform::Json to_json(const UpdateInfo& info);

/// Whether QUORVANE2_NO_UPDATE_CHECK is set, not empty and not exactly "0".
bool updates_disabled();

/// The largest BUILD_INFO.json read: it names one commit, and a megabyte is far beyond it.
inline constexpr std::uint64_t build_info_max_bytes = 1 << 20;

/// The commit of the port sources that the rebuild script lies in.
std::optional<std::string> sources_commit(const std::filesystem::path& rebuild_script);

/// The starting record: versions, commits and whether a rebuild is suggested.
UpdateInfo local_info(std::string app_version, std::optional<std::string> sources,
                      std::optional<std::string> installed);

/// Why the running copy cannot replace itself: "dev", "translocated", "dmg", or nothing.
std::optional<std::string> blocker();

/// `blocker` for this bundle, with `volumes` standing for "/Volumes".
std::optional<std::string> blocker_for(const std::optional<std::filesystem::path>& bundle,
                                       const std::filesystem::path& volumes);

/// Fetches the latest release.
using FetchLatest = std::function<std::expected<std::optional<Manifest>, std::string>()>;

/// The check_updates command's body; the router runs it on the blocking pool.
/// It never fails: what `fetch` throws becomes `check_error`, as `core::unforeseen_error` words it.
UpdateInfo check_updates(core::App& app, bool online, const FetchLatest& fetch);

}  // namespace update
