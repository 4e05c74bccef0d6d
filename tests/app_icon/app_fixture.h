#pragma once

// The icon tests' fixture: a running app (see running_app.h) plus the settings
// and composed-icon paths the icon code reads.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "running_app.h"

class AppTest : public testkit::RunningAppTest {
 protected:
  /// Icon syncs a test started end before the app they use goes.
  void TearDown() override;

  /// Writes "launcher.json" with the icon setting and the user's copies.
  void write_settings(bool game_icon, const std::vector<std::filesystem::path>& copies);

  /// A user's copy laid out as the emulator installs it (PARAM.SFO and
  /// ICON0.PNG in the game folder) with a 1 × 1 picture of the given colour.
  static std::filesystem::path make_icon_copy(const std::filesystem::path& dir, std::uint8_t r, std::uint8_t g,
                                              std::uint8_t b);

  /// The composed icon's place in the data folder.
  std::filesystem::path composed() const { return sandbox.data_root() / "app-icon.png"; }
};
