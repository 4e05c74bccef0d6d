/*
 * Builds the update record the page shows, first from local facts and then, optionally, from the
 * latest release. The local facts are the app version, the commit of the port sources beside the
 * rebuild script, the commit the installed game was built from, the opt-out environment variable,
 * any update already installed and pending, and why the running copy cannot replace itself. When
 * the check is online and not disabled, the caller's fetch supplies the latest release manifest,
 * whose version, notes and installability are merged in. Fetch failures, thrown or returned, land
 * in check_error.
 */
#include "update/check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <utility>

#include "core/app_state.h"
#include "core/programs.h"
#include "core/router.h"
#include "core/settings.h"
#include "core/shell.h"
#include "game_install/install.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"
#include "tools/tools.h"
#include "update/version.h"

namespace update {
namespace fs = std::filesystem;
namespace {

// git's short commit id and its line feed, with room to spare.
constexpr std::size_t commit_max_bytes = 4096;

std::string lower_ascii(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Trims, strips every trailing "-dirty" and lowercases: " ABC123-dirty\n" becomes "abc123".
std::string normalised_commit(std::string_view commit) {
  commit = platform::trim(commit);
  constexpr std::string_view dirty = "-dirty";
  while (commit.ends_with(dirty)) commit.remove_suffix(dirty.size());
  return lower_ascii(std::string(commit));
}

// Requires `installed` to hold a value; local_info calls this only when it does.
bool rebuild_suggested(const std::optional<std::string>& sources, const std::optional<std::string>& installed) {
  if (!sources) return false;
  auto a = normalised_commit(*sources);
  auto b = normalised_commit(*installed);
  // A prefix either way counts as the same commit, since short ids differ in length: "abc1234" and
  // "abc1234def" match. An id that is empty after normalising always suggests a rebuild.
  if (a.empty() || b.empty()) return true;
  return !(a.starts_with(b) || b.starts_with(a));
}

// Whether `path` lies below `volumes`, compared by whole components.
bool lies_under(const fs::path& path, const fs::path& volumes) {
  // Components are not filtered here, and the path must go at least one component past `volumes`:
  // "/Volumes" itself is not under it, while "/Volumes/X/App.app" is.
  auto at = path.begin();
  for (const auto& part : volumes) {
    if (at == path.end() || *at != part) return false;
    ++at;
  }
  return at != path.end();
}

// What `fetch` answers. The check never fails, so fetching work that throws
// becomes its error, worded as the router words a command that throws.
std::expected<std::optional<Manifest>, std::string> fetched(const FetchLatest& fetch) {
  try {
    return fetch();
  } catch (...) {
    return std::unexpected(core::unforeseen_error("check_updates", std::current_exception()));
  }
}

bool parent_writable(const fs::path& bundle) {
  auto parent = bundle.parent_path();
  if (parent.empty() || parent == bundle) return false;
  // The pid in the name and O_EXCL keep the probe from reusing an existing file, and O_NOFOLLOW
  // refuses a symlink at that name. The probe is removed once it has been made.
  auto probe = parent / (".quorvane2-write-test-" + std::to_string(::getpid()));
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace

platform::Json to_json(const UpdateInfo& info) {
  platform::Json json = platform::Json::object();
  json["appVersion"] = info.app_version;
  json["sourcesCommit"] = platform::text_or_null(info.sources_commit);
  json["installedCommit"] = platform::text_or_null(info.installed_commit);
  json["rebuildSuggested"] = info.rebuild_suggested;
  json["disabled"] = info.disabled;
  json["checkedOnline"] = info.checked_online;
  json["latestVersion"] = platform::text_or_null(info.latest_version);
  json["latestUrl"] = platform::text_or_null(info.latest_url);
  json["latestNotes"] = platform::text_or_null(info.latest_notes);
  json["latestDate"] = platform::text_or_null(info.latest_date);
  json["newerRelease"] = info.newer_release;
  json["checkError"] = platform::text_or_null(info.check_error);
  json["installBlocker"] = platform::text_or_null(info.install_blocker);
  json["installedPending"] = platform::text_or_null(info.installed_pending);
  return json;
}

bool updates_disabled() {
  const char* value = std::getenv("QUORVANE2_NO_UPDATE_CHECK");
  if (value == nullptr) return false;
  std::string_view text(value);
  // Checks stay on only when the variable is unset, empty or "0"; "false" or "1" disables them.
  return !text.empty() && text != "0";
}

std::optional<std::string> sources_commit(const fs::path& rebuild_script) {
  auto folder = rebuild_script;
  // Climbs three steps up from the script: for /r/quorvane2-lle/tools/rebuild.py this ends at /r,
  // the folder where BUILD_INFO.json is read.
  for (int i = 0; i < 3; ++i) {
    if (!folder.has_parent_path() || folder.parent_path() == folder) return std::nullopt;
    folder = folder.parent_path();
  }
  // A readable BUILD_INFO.json decides alone. If it is malformed, has no string port_commit or the
  // commit is blank, the result is nullopt with no fallback to git.
  if (auto text = platform::read_regular_file(folder / "BUILD_INFO.json", build_info_max_bytes)) {
    auto json = platform::Json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto commit = json.find("port_commit");
    if (commit == json.end() || !commit->is_string()) return std::nullopt;
    auto trimmed = platform::trim(commit->get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
  }
  auto out = core::command_stdout(platform::Command("git", {"-C", folder.string(), "rev-parse", "--short", "HEAD"}),
                                  commit_max_bytes);
  if (!out) return std::nullopt;
  auto trimmed = platform::trim(*out);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

UpdateInfo local_info(std::string app_version, std::optional<std::string> sources,
                      std::optional<std::string> installed) {
  UpdateInfo info;
  info.app_version = std::move(app_version);
  // A blank installed commit counts as none, and a rebuild is suggested only when there is an
  // installed commit to compare.
  if (installed && platform::trim(*installed).empty()) installed.reset();
  info.rebuild_suggested = installed && rebuild_suggested(sources, installed);
  info.sources_commit = std::move(sources);
  info.installed_commit = std::move(installed);
  return info;
}

std::optional<std::string> blocker_for(const std::optional<fs::path>& bundle, const fs::path& volumes) {
  // The checks run in this order, so a missing bundle is "dev" and a translocated copy is reported
  // before a disk image.
  if (!bundle) return "dev";
  if (platform::path_text(*bundle).find("/AppTranslocation/") != std::string::npos) return "translocated";
  if (lies_under(*bundle, volumes) && !parent_writable(*bundle)) return "dmg";
  return std::nullopt;
}

std::optional<std::string> blocker() { return blocker_for(platform::app_bundle(), "/Volumes"); }

UpdateInfo check_updates(core::App& app, bool online, const FetchLatest& fetch) {
  const std::string app_version = app.shell.version();
  std::optional<std::string> sources;
  if (auto script = tools::rebuild_script_in(app.shell.resource_dir())) sources = sources_commit(*script);
  std::optional<std::string> installed;
  const auto settings = core::load_settings_file();
  if (auto install = game_install::resolve_install(settings.install_dir)) installed = install->port_commit;

  auto info = local_info(app_version, std::move(sources), std::move(installed));
  info.disabled = updates_disabled();
  info.installed_pending = app.state.installed_update.get();
  info.install_blocker = blocker();
  // When offline or disabled, the record returns with checked_online still false and every latest_
  // field empty.
  if (!online || info.disabled) return info;

  info.checked_online = true;
  auto latest = fetched(fetch);
  if (!latest) {
    info.check_error = latest.error();
  } else if (*latest) {
    const auto& manifest = **latest;
    info.latest_version = manifest.version;
    info.latest_url = std::string(releases_page()) + "/tag/v" + std::string(strip_v(manifest.version));
    info.latest_notes = manifest.notes;
    info.latest_date = manifest.pub_date;
    info.newer_release = is_newer(manifest.version, app_version);
    // A manifest that is not installable here adds "platform" only when no local blocker was
    // found.
    if (!manifest.installable && !info.install_blocker) info.install_blocker = "platform";
  }
  return info;
}

}  // namespace update
