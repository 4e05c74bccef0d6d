#pragma once

// The built game as one record: read from the rebuild script's "install.json",
// or from the fixed places of a development checkout of the port.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace core {
struct Settings;
}

namespace game_install {

/// The largest install.json read: it holds twelve short texts, and a megabyte
/// is far beyond any the rebuild script writes.
inline constexpr std::uint64_t manifest_max_bytes = 1 << 20;

/// What the launcher knows of a built game; every field may be empty.
struct InstallInfo {
  std::string layout;  // "install" or "dev"
  std::string title;
  std::string app_ver;
  std::string port_dir;
  std::string run_sh;
  std::string executable;
  std::string vfs;
  std::string dev_flash;
  std::string icon;
  std::string background;
  std::string built_at;
  std::string port_commit;
  std::string toolkit_commit;

  bool operator==(const InstallInfo&) const = default;
};

/// {"layout","title","appVer","portDir","runSh","executable","vfs","devFlash","icon","background",
///  "builtAt","portCommit","toolkitCommit"}
platform::Json to_json(const InstallInfo& info);

/// The record of an "install.json" text (layout "install"); the error describes
/// the fault (bad JSON, a repeated key, a value that is not a string).
std::expected<InstallInfo, std::string> parse_manifest(std::string_view text);

/// The built install in a folder: its "install.json", else a development
/// checkout at or above it; else one message naming the path.
std::expected<InstallInfo, std::string> resolve_install(const std::filesystem::path& dir);

/// `resolve_install` of the settings' installDir, whose executable must exist.
std::expected<InstallInfo, std::string> built_install(const core::Settings& settings);

}  // namespace game_install
