#pragma once

// The folder where the game keeps its compiled shaders: measured for the page
// and deleted on request.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace core {
struct AppState;
}

namespace mods {

/// The answer of `shader_cache_info` and `shader_cache_clear`.
struct ShaderCacheInfo {
  std::optional<std::string> path;  // none while the cache is switched off
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};

/// {"path","bytes","files"}
platform::Json to_json(const ShaderCacheInfo& info);

/// The refusal while the game runs.
inline constexpr std::string_view game_running_error = "the game is running: close it before clearing the shader cache";

/// The folder the first PS3_SHADER_CACHE line of the extra-environment text
/// names, as written; none when it is empty or "0". Without such a line, the
/// data folder's "shader-cache".
std::optional<std::filesystem::path> shader_cache_dir(std::string_view extra_env);

/// The cache folder of the settings file as it is now, with its size and file count.
ShaderCacheInfo shader_cache_info_now();

/// Deletes the cache folder with everything in it, holding `game_pid` from the
/// running-game check to the end of the removal, and answers the record after
/// it. Refuses while the game runs and for a folder that must never go (see
/// `removal_refusal`).
std::expected<ShaderCacheInfo, std::string> shader_cache_clear(core::AppState& state);

/// Why `target` must not be deleted as a shader cache, or none: a relative path,
/// the root, the home folder or a folder holding it, the data folder or a folder
/// holding it. Links are resolved before the comparison.
std::optional<std::string> removal_refusal(const std::filesystem::path& target, const std::filesystem::path& home,
                                           const std::filesystem::path& data_root);

}  // namespace mods
