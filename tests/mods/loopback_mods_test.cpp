// The mod-pack, shader-cache and output-list commands through the launcher's
// command table and the loopback host.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "core/settings.h"
#include "platform/json.h"
#include "platform/programs.h"
#include "loopback_app.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;

// Runs launcher commands by name through invoke and the loopback host, inside a sandbox whose
// outside programs are the scripts each test installs.
class LoopbackMods : public testkit::LoopbackAppTest {
 protected:
  void SetUp() override {
    LoopbackAppTest::SetUp();
    // Points the launcher's program lookup at the sandbox's fakes, so a running-game check or a
    // display query runs the scripts installed here and not real system tools.
    platform::set_programs(sandbox.fake_programs());
  }

  // The paths given are nested inside packs and caches whose folders do not exist yet, so parent
  // folders come first.
  void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    testkit::write_text(file, text);
  }
};

// loose.png sits at the top level and is not a pack, and the upper-case .PNG under textures/ still
// counts.
TEST_F(LoopbackMods, ListsThePacks) {
  const fs::path mods = sandbox.data_root() / "mods";
  write(mods / "Sharp/0123456789abcdef.png", "");
  write(mods / "Sharp/info.txt", "\r\n  Crisp textures  \r\n");
  write(mods / "plain/textures/FEDCBA9876543210_hud.PNG", "");
  write(mods / "loose.png", "");
  const auto [status, body] = invoke("list_mods");
  EXPECT_EQ(status, 200) << body;
  // "plain" comes before "Sharp", so the sort ignores case, and info.txt loses its CRLF and
  // surrounding blanks.
  EXPECT_EQ(body, Json({{"dir", mods.string()},
                        {"packs",
                         {{{"name", "plain"}, {"textures", 1}, {"description", ""}},
                          {{"name", "Sharp"}, {"textures", 1}, {"description", "Crisp textures"}}}}})
                      .dump());
}

TEST_F(LoopbackMods, MeasuresAndClearsTheShaderCache) {
  const fs::path cache = sandbox.data_root() / "shader-cache";
  write(cache / "pipelines/a.bin", "12345");
  write(cache / "b.bin", "678");
  const Json full = {{"path", cache.string()}, {"bytes", 8}, {"files", 2}};
  const Json empty = {{"path", cache.string()}, {"bytes", 0}, {"files", 0}};
  // 5 + 3 bytes make 8, in 2 files, one of them a level down.
  EXPECT_EQ(invoke("shader_cache_info"), std::pair(200, full.dump()));

  // With the game reported running, the clear is refused with 400, and the next info call still
  // shows the full cache.
  sandbox.set_env("FAKE_PGREP_RUNNING", "Quorvane2Recomp");
  EXPECT_EQ(invoke("shader_cache_clear"),
            std::pair(400, std::string("the game is running: close it before clearing the shader cache")));
  EXPECT_EQ(invoke("shader_cache_info"), std::pair(200, full.dump()));

  // Once the variable is unset the clear goes through and the folder itself is removed. A later
  // info call reports the same path with zeros rather than an error.
  sandbox.set_env("FAKE_PGREP_RUNNING", std::nullopt);
  EXPECT_EQ(invoke("shader_cache_clear"), std::pair(200, empty.dump()));
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_EQ(invoke("shader_cache_info"), std::pair(200, empty.dump()));
}

TEST_F(LoopbackMods, RefusesToClearTheHomeFolder) {
  core::Settings settings = core::Settings::defaults();
  // The shader cache is set to the home folder through the settings' extra environment. The clear
  // must refuse with 400, and the settings file just written must survive.
  settings.extra_env = "PS3_SHADER_CACHE=" + sandbox.home().string();
  ASSERT_TRUE(core::write_settings(settings));
  EXPECT_EQ(invoke("shader_cache_clear"),
            std::pair(400, "refusing to delete " + sandbox.home().string() + ": it is the home folder or holds it"));
  EXPECT_TRUE(fs::exists(sandbox.data_root() / "launcher.json"));
}

TEST_F(LoopbackMods, ListsTheOutputs) {
  // The fake system_profiler lists "Speakers" in two groups plus a "Mic" without
  // coreaudio_device_output, so the single expected entry shows that duplicates and inputs are
  // dropped.
  sandbox.add_fake("osascript", "echo '[\"Built-in Retina Display\"]'");
  sandbox.add_fake("system_profiler",
                   R"(echo '{"SPAudioDataType":[{"_items":[{"_name":"Speakers","coreaudio_device_output":"yes"}]},)"
                   R"({"_items":[{"_name":"Speakers","coreaudio_device_output":"yes"},{"_name":"Mic"}]}]}')");
  EXPECT_EQ(invoke("list_outputs"),
            std::pair(200, std::string(R"({"screens":["Built-in Retina Display"],"audioOutputs":["Speakers"]})")));
}

}  // namespace
