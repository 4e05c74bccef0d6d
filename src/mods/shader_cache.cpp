/*
 * Finds the shader cache folder named by the settings' extra environment, measures it, and deletes
 * it on request. shader_cache_clear does its work inside core::with_game_stopped: it reads the
 * settings again, asks removal_refusal about the folder, removes the tree only when stat can read
 * it, and then answers a fresh measurement. removal_refusal resolves the target, then compares it
 * part by part against the home and data folders, each in both its resolved and its written form.
 */
#include "mods/shader_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/app_state.h"
#include "core/files.h"
#include "core/game_guard.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/error.h"
#include "platform/remove_tree.h"
#include "platform/utf8.h"

namespace mods {
namespace {

namespace fs = std::filesystem;

/// The path with links resolved as far as it exists, without "." or ".." and
/// without a closing "/".
fs::path resolved(const fs::path& path) {
  std::error_code ec;
  // When weakly_canonical fails, lexical normalization still drops "." and "..", but links stay as
  // written.
  fs::path out = fs::weakly_canonical(path, ec);
  if (ec) out = path.lexically_normal();
  // Drops a closing empty part, so "/a/b/" and "/a/b" compare equal in holds; the root "/" has no
  // relative path and stays as it is.
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

/// Whether `outer` is `inner` or one of the folders above it.
bool holds(const fs::path& outer, const fs::path& inner) {
  // Compares whole path parts, not characters: "/Users" holds "/Users/x", but "/Use" does not hold
  // "/Users".
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

/// Whether `outer` holds the folder, as written or with its links resolved.
bool holds_either(const fs::path& outer, const fs::path& folder) {
  return holds(outer, resolved(folder)) || holds(outer, folder.lexically_normal());
}

// stat follows links, so a missing folder or a dangling link fails here and there is nothing to
// remove.
bool metadata_readable(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

platform::Json to_json(const ShaderCacheInfo& info) {
  platform::Json json = platform::Json::object();
  // A cache that is switched off is shown as a JSON null path.
  json["path"] = info.path ? platform::Json(*info.path) : platform::Json(nullptr);
  json["bytes"] = info.bytes;
  json["files"] = info.files;
  return json;
}

std::optional<fs::path> shader_cache_dir(std::string_view extra_env) {
  for (const auto& [name, value] : core::parse_env_lines(extra_env)) {
    if (name != "PS3_SHADER_CACHE") continue;
    // The loop returns at the first PS3_SHADER_CACHE line, so any later line is ignored.
    if (value.empty() || value == "0") return std::nullopt;
    return fs::path(value);
  }
  return core::data_root() / "shader-cache";
}

ShaderCacheInfo shader_cache_info_now() {
  const auto dir = shader_cache_dir(core::load_settings_file().extra_env);
  // With the cache off, the record has no path and zero bytes and files.
  if (!dir) return {};
  const core::DirUsage usage = core::dir_usage(*dir);
  return {platform::path_text(*dir), usage.bytes, usage.files};
}

std::optional<std::string> removal_refusal(const fs::path& target, const fs::path& home, const fs::path& data_root) {
  const std::string shown = platform::path_text(target);
  if (!target.is_absolute())
    return fmt::format("refusing to delete {}: PS3_SHADER_CACHE must name an absolute path", shown);
  const fs::path folder = resolved(target);
  // The check runs on the resolved path, so "/usr/.." is refused as the root too.
  if (folder == folder.root_path()) return fmt::format("refusing to delete {}: it is the root folder", shown);
  if (holds_either(folder, home)) return fmt::format("refusing to delete {}: it is the home folder or holds it", shown);
  if (holds_either(folder, data_root)) {
    return fmt::format("refusing to delete {}: it is the launcher's data folder or holds it", shown);
  }
  return std::nullopt;
}

std::expected<ShaderCacheInfo, std::string> shader_cache_clear(core::AppState& state) {
  // The settings are read inside the guarded work, so the folder checked and removed is the one
  // the settings name while the game is held stopped.
  auto cleared = core::with_game_stopped(state, game_running_error, []() -> std::expected<void, std::string> {
    const auto dir = shader_cache_dir(core::load_settings_file().extra_env);
    if (!dir) return {};
    if (auto refusal = removal_refusal(*dir, core::home_dir(), core::data_root())) return std::unexpected(*refusal);
    if (metadata_readable(*dir)) {
      if (auto removed = platform::remove_tree(*dir); !removed) {
        return std::unexpected(platform::Error::at(*dir, removed.error()).text);
      }
    }
    return {};
  });
  if (!cleared) return std::unexpected(cleared.error());
  // The folder is measured again after the removal, so the answer reflects it as it is now.
  return shader_cache_info_now();
}

}  // namespace mods
