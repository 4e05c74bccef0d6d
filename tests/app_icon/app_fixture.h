#pragma once

// The icon tests' fixture: a running app (see running_app.h) plus the settings
// and composed-icon paths the icon code reads.

#include <filesystem>
#include <vector>

#include "running_app.h"

class AppTest : public testkit::RunningAppTest {
 protected:
  /// Icon syncs a test started end before the app they use goes.
  void TearDown() override;

  /// Writes "launcher.json" with the icon setting and the user's copies.
  void write_settings(bool game_icon, const std::vector<std::filesystem::path>& copies);

  /// The composed icon's place in the data folder.
  std::filesystem::path composed() const { return sandbox.data_root() / "app-icon.png"; }
};
