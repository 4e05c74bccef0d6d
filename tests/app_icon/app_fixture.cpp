#include "app_fixture.h"

#include "platform/json.h"

void AppTest::write_settings(bool game_icon, const std::vector<std::filesystem::path>& copies) {
  platform::Json paths = platform::Json::array();
  for (const auto& copy : copies) paths.push_back(copy.string());
  platform::Json settings = {{"gameIcon", game_icon}, {"gamePaths", paths}};
  std::filesystem::create_directories(sandbox.data_root());
  testkit::write_text(sandbox.data_root() / "launcher.json", settings.dump(2));
}

void AppTest::TearDown() {
  runtime.wait_for_threads();
  RunningAppTest::TearDown();
}
