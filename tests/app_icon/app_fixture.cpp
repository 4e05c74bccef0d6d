/*
 * Helpers for the app-icon tests: writing launcher settings, waiting for runtime threads at
 * teardown, and making a minimal game copy.
 */
#include "app_fixture.h"

#include <fstream>

#include "pictures.h"
#include "platform/json.h"

// Writes only gameIcon and gamePaths, creating the data root first.
void AppTest::write_settings(bool game_icon, const std::vector<std::filesystem::path>& copies) {
  platform::Json paths = platform::Json::array();
  for (const auto& copy : copies) paths.push_back(copy.string());
  platform::Json settings = {{"gameIcon", game_icon}, {"gamePaths", paths}};
  std::filesystem::create_directories(sandbox.data_root());
  testkit::write_text(sandbox.data_root() / "launcher.json", settings.dump(2));
}

// Waits first so no icon sync outlives the running app.
void AppTest::TearDown() {
  runtime.wait_for_threads();
  RunningAppTest::TearDown();
}

std::filesystem::path AppTest::make_icon_copy(const std::filesystem::path& dir, std::uint8_t r, std::uint8_t g,
                                              std::uint8_t b) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "PARAM.SFO", std::ios::binary) << "PSF";
  pictures::write_file(dir / "ICON0.PNG", pictures::solid(1, 1, r, g, b, 255));
  return dir;
}
