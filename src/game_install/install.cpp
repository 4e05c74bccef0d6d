/*
 * Turns an install folder into an InstallInfo record. resolve_install prefers an install.json in
 * the folder, read up to a size cap and parsed strictly into the string fields listed in
 * manifest_keys. Without that file it falls back to a development checkout, deriving every path
 * from the checkout root and reading title and version from the checkout's PARAM.SFO.
 * built_install adds the check that the executable exists, and to_json exposes the record with
 * camelCase keys.
 */
#include "game_install/install.h"

#include <fmt/format.h>

#include <system_error>
#include <utility>

#include "core/paths.h"
#include "core/settings.h"
#include "game_install/game_dir.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"
#include "sfo/sfo.h"

namespace game_install {
namespace fs = std::filesystem;
using platform::is_dir;
using platform::is_file;

namespace {

constexpr std::string_view checkout_name = "quorvane2-lle";
constexpr std::string_view program_name = "Quorvane2Recomp";

// The manifest's snake_case keys and the record members they fill.
struct ManifestKey {
  std::string_view key;
  // A pointer to member lets one loop in parse_manifest fill each field from its key.
  std::string InstallInfo::*member;
};

// layout is not listed, so a manifest's own layout key is never read; parse_manifest sets it to
// "install".
constexpr ManifestKey manifest_keys[] = {
    {"title", &InstallInfo::title},
    {"app_ver", &InstallInfo::app_ver},
    {"port_dir", &InstallInfo::port_dir},
    {"run_sh", &InstallInfo::run_sh},
    {"executable", &InstallInfo::executable},
    {"vfs", &InstallInfo::vfs},
    {"dev_flash", &InstallInfo::dev_flash},
    {"icon", &InstallInfo::icon},
    {"background", &InstallInfo::background},
    {"toolkit_commit", &InstallInfo::toolkit_commit},
    {"port_commit", &InstallInfo::port_commit},
    {"built_at", &InstallInfo::built_at},
};

// The checkout root for a folder that is the checkout's parent or the
// "quorvane2-lle" folder itself.
std::optional<fs::path> checkout_root(const fs::path& dir) {
  // A folder that holds quorvane2-lle is the root; for example, /src containing /src/quorvane2-lle
  // gives /src.
  if (is_dir(dir / checkout_name)) return dir;
  // A path with a trailing slash has no filename, so its parent_path strips just the slash; for
  // example, /src/quorvane2-lle/ becomes /src/quorvane2-lle, whose parent /src is the root.
  fs::path named = dir.has_filename() ? dir : dir.parent_path();
  if (named.filename() == checkout_name) return named.parent_path();
  return std::nullopt;
}

std::expected<InstallInfo, std::string> dev_checkout(const fs::path& dir) {
  auto root = checkout_root(dir);
  // The message speaks of install.json because resolve_install reaches this point only when the
  // folder has none.
  if (!root) return std::unexpected(fmt::format("{}: no install.json", platform::path_text(dir)));

  const fs::path port = *root / checkout_name;
  const fs::path build = port / "build";
  const fs::path plain = build / program_name;
  // The macOS bundle's binary is tried first and the plain build output second; when neither
  // exists, the error names the plain path.
  fs::path executable = build / "Quorvane2Recomp.app/Contents/MacOS" / program_name;
  if (!is_file(executable)) executable = plain;
  if (!is_file(executable)) return std::unexpected(fmt::format("{}: not built yet", platform::path_text(plain)));

  const fs::path vfs = *root / "quorvane2/vfs";
  // When sfo_text finds nothing here, title and app_ver are left empty rather than failing.
  const auto param_sfo = sfo::read_sfo(vfs / "PS3_GAME" / "PARAM.SFO");

  InstallInfo info;
  info.layout = "dev";
  info.title = sfo_text(param_sfo, "TITLE").value_or("");
  info.app_ver = sfo_text(param_sfo, "APP_VER").value_or("");
  info.port_dir = platform::path_text(port);
  info.run_sh = platform::path_text(port / "run.sh");
  info.executable = platform::path_text(executable);
  info.vfs = platform::path_text(vfs);
  info.dev_flash = platform::path_text(core::rpcs3_dir() / "dev_flash");
  info.icon = platform::path_text(vfs / "PS3_GAME" / "ICON0.PNG");
  info.background = platform::path_text(vfs / "PS3_GAME" / "PIC1.PNG");
  return info;
}

}  // namespace

platform::Json to_json(const InstallInfo& info) {
  return platform::Json{
      {"layout", info.layout},
      {"title", info.title},
      {"appVer", info.app_ver},
      {"portDir", info.port_dir},
      {"runSh", info.run_sh},
      {"executable", info.executable},
      {"vfs", info.vfs},
      {"devFlash", info.dev_flash},
      {"icon", info.icon},
      {"background", info.background},
      {"builtAt", info.built_at},
      {"portCommit", info.port_commit},
      {"toolkitCommit", info.toolkit_commit},
  };
}

std::expected<InstallInfo, std::string> parse_manifest(std::string_view text) {
  // The parser's error passes through unchanged; resolve_install prefixes it with the manifest's
  // path.
  auto json = platform::parse_strict(text);
  if (!json) return std::unexpected(json.error());
  if (!json->is_object()) return std::unexpected(std::string("expected an object"));

  InstallInfo info;
  info.layout = "install";
  for (const auto& [key, member] : manifest_keys) {
    // Each key is read as text, and the first key that fails ends the parse with its error.
    auto read = platform::read_member(*json, key, info.*member, platform::as_text);
    if (!read) return std::unexpected(read.error());
  }
  return info;
}

std::expected<InstallInfo, std::string> resolve_install(const fs::path& dir) {
  const fs::path manifest = dir / "install.json";
  // Only a missing manifest leads to the checkout lookup; a manifest that exists but cannot be
  // read or parsed is an error, not a fallback.
  if (!is_file(manifest)) return dev_checkout(dir);

  auto bytes = platform::read_regular_file(manifest, manifest_max_bytes);
  if (!bytes) return std::unexpected(bytes.error().text);
  auto info = parse_manifest(*bytes);
  if (!info) return std::unexpected(fmt::format("{}: {}", platform::path_text(manifest), info.error()));
  return info;
}

std::expected<InstallInfo, std::string> built_install(const core::Settings& settings) {
  auto info = resolve_install(settings.install_dir);
  if (!info) return info;
  // The manifest route never checks the executable, so only this check rejects a manifest install
  // that has not been built.
  if (!is_file(info->executable)) return std::unexpected(fmt::format("{}: not built", info->executable));
  return info;
}

}  // namespace game_install
