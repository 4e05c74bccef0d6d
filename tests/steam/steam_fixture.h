#pragma once

// A temporary HOME with Steam's folder beneath it, accounts made on request, and
// the bytes of the launcher's shortcut entry for the executable /a/b/play.

#include <filesystem>
#include <string>
#include <string_view>

#include "steam/accounts.h"
#include "steam/target.h"
#include "testkit.h"
#include "vdf_bytes.h"

namespace steam_test {

/// The app id of "/a/b/play" and its four bytes as stored.
inline constexpr std::uint32_t vector_id = 3791100225u;

/// The launcher's new entry for "/a/b/play" under `key`, as `add` writes it.
inline std::string launcher_entry(std::string_view key, std::string_view icon = "") {
  using namespace vdf_bytes;
  return list(key, int32("appid", vector_id) + text("AppName", "quORVANE 2") + text("Exe", "\"/a/b/play\"") +
                       text("StartDir", "\"/a/b\"") + text("icon", icon) + text("ShortcutPath", "") +
                       text("LaunchOptions", "") + int32("IsHidden", 0) + int32("AllowDesktopConfig", 1) +
                       int32("AllowOverlay", 1) + int32("OpenVR", 0) + int32("Devkit", 0) + text("DevkitGameID", "") +
                       int32("DevkitOverrideAppID", 0) + int32("LastPlayTime", 0) + text("FlatpakAppID", "") +
                       list("tags", ""));
}

/// A whole "shortcuts.vdf" holding these entries' bytes.
inline std::string shortcuts_file(std::string_view entries) { return vdf_bytes::list("shortcuts", entries) + "\x08"; }

class SteamTest : public testkit::SandboxTest {
 protected:
  std::filesystem::path steam() const { return sandbox.home() / "Library/Application Support/Steam"; }

  /// An account folder with its config folder.
  steam::User user(const std::string& id) const {
    const auto config = steam() / "userdata" / id / "config";
    std::filesystem::create_directories(config);
    return steam::User{id, config};
  }

  static std::filesystem::path file(const steam::User& user) { return user.config / "shortcuts.vdf"; }
  static std::filesystem::path backup(const steam::User& user) {
    return user.config / "shortcuts.vdf.quorvane2-backup";
  }
  static std::filesystem::path temp(const steam::User& user) { return user.config / "shortcuts.vdf.quorvane2-tmp"; }
  static std::filesystem::path grid(const steam::User& user) { return user.config / "grid"; }

  const steam::Target target = steam::Target::of("/a/b/play");
};

}  // namespace steam_test
