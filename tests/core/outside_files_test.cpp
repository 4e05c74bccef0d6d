// Small files that come from outside the launcher (the settings file, the built
// install's manifest, the port's BUILD_INFO.json, a bundle's Info.plist, the
// copy's icon and the composed icon) with a FIFO, a link to /dev/zero or more
// bytes than their bound in their place: every reader answers at once, as for
// a file it cannot read, and never waits or reads on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app_icon/dock.h"
#include "app_icon/finder.h"
#include "app_icon/refresh.h"
#include "core/settings.h"
#include "core/shell.h"
#include "game_install/install.h"
#include "graphics/png.h"
#include "harness.h"
#include "hostile_files.h"
#include "platform/programs.h"
#include "play_shortcut/bundle_writer.h"
#include "testkit.h"
#include "update/check.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;

// Far past every bound, yet it takes no room on the disk.
constexpr std::uint64_t sparse_size = 4ULL << 30;

/// `head`, then `blank` up to `size` bytes: a file the reader would take but
/// for its size. A NUL blank is left as a hole in the file.
void write_padded(const fs::path& path, const std::string& head, std::uint64_t size, char blank) {
  testkit::write_text(path, head);
  if (blank == '\0') {
    fs::resize_file(path, size);
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::app);
  const std::string chunk(1 << 20, blank);
  for (std::uint64_t left = size - head.size(); left > 0;) {
    const std::uint64_t piece = std::min<std::uint64_t>(left, chunk.size());
    out.write(chunk.data(), std::streamsize(piece));
    left -= piece;
  }
  ASSERT_TRUE(out.flush()) << path;
}

void make_sparse(const fs::path& path, std::uint64_t size) {
  testkit::write_text(path, "");
  fs::resize_file(path, size);
}

std::string small_png() {
  graphics::RgbaImage picture;
  picture.width = 2;
  picture.height = 2;
  picture.data.assign(2 * 2 * 4, 200);
  return graphics::encode_png(picture).value();
}

/// The reason at the end of the one line a failed icon refresh writes.
std::string last_reason(const std::string& line) {
  const auto colon = line.rfind(": ");
  if (colon == std::string::npos) return line;
  std::string reason = line.substr(colon + 2);
  if (reason.ends_with('\n')) reason.pop_back();
  return reason;
}

/// One reader of an outside file and its answers, as text.
struct Reader {
  std::string name;
  fs::path file;
  std::uint64_t bound;
  std::string content;  // what the reader takes well
  char blank;           // what may follow the content unnoticed
  std::function<std::string()> answer;
  std::string taken;        // its answer to the content, padded to the bound
  std::string too_large;    // to a file past the bound
  std::string not_regular;  // to a FIFO or a link to /dev/zero
};

class OutsideFiles : public testkit::SandboxTest {
 protected:
  void SetUp() override {
    sandbox.set_env("QUORVANE2_REPO", std::nullopt);
    platform::set_programs(sandbox.fake_programs());
  }

  fs::path root() const { return sandbox.root(); }

  std::vector<Reader> readers(Harness& h) {
    const fs::path install = root() / "install";
    const fs::path sources = root() / "sources";
    const fs::path shortcut = root() / play_shortcut::bundle_name;
    const fs::path launcher = root() / "Apps/quORVANE 2 Recomp.app";
    fs::create_directories(launcher);
    // Asked for the commit when BUILD_INFO.json cannot be read.
    sandbox.add_fake("git", "echo def5678");
    const std::string png = small_png();

    auto icon_refresh = [this] {
      const fs::path dst = sandbox.data_root() / "app-icon.png";
      testing::internal::CaptureStderr();
      const auto icon = app_icon::refresh(dst, root() / "copy/ICON0.PNG");
      const std::string err = testing::internal::GetCapturedStderr();
      fs::remove(dst);
      fs::remove(sandbox.data_root() / "app-icon.png.src");
      return icon ? std::string("composed") : "none: " + last_reason(err);
    };
    auto finder_icon = [launcher, this] {
      auto set = app_icon::set_finder_icon(launcher, root() / "finder.png");
      return set ? std::string("set") : set.error();
    };
    auto dock_icon = [&h, this] {
      app_icon::apply_dock_icon(h.app, root() / "dock.png");
      core::run_on_main_and_wait(h.shell, [] {});
      const auto icons = h.shell.dock_icons();
      if (icons.empty()) return std::string("unchanged");
      return icons.back() ? std::string("picture") : std::string("default");
    };

    return {
        {"settings", sandbox.data_root() / "launcher.json", core::settings_file_max_bytes, R"({"gameLang":"en"})", ' ',
         [] { return core::load_settings_file().game_lang; }, "en", "pt", "pt"},
        {"install.json", install / "install.json", game_install::manifest_max_bytes, R"({"title":"quORVANE 2"})", ' ',
         [install] {
           auto info = game_install::resolve_install(install);
           return info ? info->title : info.error();
         },
         "quORVANE 2", (install / "install.json").string() + ": File too large",
         install.string() + ": no install.json"},
        {"BUILD_INFO.json", sources / "BUILD_INFO.json", update::build_info_max_bytes, R"({"port_commit":"abc1234"})",
         ' ', [sources] { return update::sources_commit(sources / "quorvane2-lle/tools/rebuild.py").value_or("none"); },
         "abc1234", "def5678", "def5678"},
        {"Info.plist", shortcut / "Contents/Info.plist", play_shortcut::info_plist_max_bytes,
         play_shortcut::info_plist("org.example.launcher", play_shortcut::Kind::play, false), '\0',
         [shortcut] {
           return play_shortcut::is_ours(shortcut, "org.example.launcher", play_shortcut::Kind::play) ? "ours"
                                                                                                      : "not ours";
         },
         "ours", "not ours", "not ours"},
        {"ICON0.PNG", root() / "copy/ICON0.PNG", graphics::max_png_file_bytes, png, '\0', icon_refresh, "composed",
         "none: File too large", "none: not a regular file"},
        {"Finder icon", root() / "finder.png", graphics::max_png_file_bytes, png, '\0', finder_icon, "set",
         (root() / "finder.png").string() + ": File too large",
         (root() / "finder.png").string() + ": not a regular file"},
        {"Dock icon", root() / "dock.png", graphics::max_png_file_bytes, png, '\0', dock_icon, "picture", "default",
         "default"},
    };
  }
};

TEST_F(OutsideFiles, EachReaderTakesOnlyARegularFileWithinItsBound) {
  Harness h;
  for (const Reader& reader : readers(h)) {
    SCOPED_TRACE(reader.name);
    fs::create_directories(reader.file.parent_path());
    struct Case {
      const char* name;
      std::function<void()> plant;
      std::string answer;
    };
    const Case cases[] = {
        {"at the bound", [&] { write_padded(reader.file, reader.content, reader.bound, reader.blank); }, reader.taken},
        {"one byte past", [&] { write_padded(reader.file, reader.content, reader.bound + 1, reader.blank); },
         reader.too_large},
        {"sparse, far past", [&] { make_sparse(reader.file, sparse_size); }, reader.too_large},
        {"FIFO", [&] { testkit::make_fifo(reader.file); }, reader.not_regular},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", reader.file); }, reader.not_regular},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      fs::remove(reader.file);
      c.plant();
      testkit::within_a_minute([&] { EXPECT_EQ(reader.answer(), c.answer); }, {reader.file});
    }
    fs::remove(reader.file);
  }
  h.runtime.wait_for_threads();
}

// The page's first call: a FIFO as launcher.json answers the defaults, and the
// main thread is free for the next command.
TEST_F(OutsideFiles, GetSettingsAnswersTheDefaultsForAFifo) {
  const fs::path file = sandbox.data_root() / "launcher.json";
  fs::create_directories(file.parent_path());
  testkit::make_fifo(file);
  testkit::within_a_minute(
      [&] {
        Harness h;
        for (int call = 0; call < 2; ++call) {
          const auto answer = h.call(app::command_table(), "get_settings");
          ASSERT_TRUE(answer) << "get_settings did not answer";
          ASSERT_TRUE(answer->result) << answer->result.error();
          EXPECT_EQ(*answer->result, core::to_json(core::Settings::defaults()));
        }
      },
      {file});
}

// A huge install.json is refused unread: the status shows why, and a start
// (on the main thread) answers the same at once.
TEST_F(OutsideFiles, HugeManifestIsAnInstallErrorAtOnce) {
  const fs::path install = root() / "install";
  fs::create_directories(install);
  make_sparse(install / "install.json", sparse_size);
  core::Settings settings = core::Settings::defaults();
  settings.install_dir = install.string();
  ASSERT_TRUE(core::write_settings(settings));
  const std::string why = (install / "install.json").string() + ": File too large";

  testkit::within_a_minute(
      [&] {
        Harness h;
        const auto status = h.call(app::command_table(), "get_status");
        h.runtime.wait_for_threads();
        ASSERT_TRUE(status) << "get_status did not answer";
        ASSERT_TRUE(status->result) << status->result.error();
        EXPECT_EQ(status->result->at("install"), nullptr);
        EXPECT_EQ(status->result->at("installError"), why);

        const auto play = h.call(app::command_table(), "play", Json{{"diagnostic", false}});
        ASSERT_TRUE(play) << "play did not answer";
        ASSERT_FALSE(play->result) << play->result->dump();
        EXPECT_EQ(play->result.error(), why);
      },
      {});
}

// A settings record whose file would be past the bound is not written: the old
// file stays, rather than one that reads back as the defaults.
TEST_F(OutsideFiles, SettingsPastTheBoundAreNotWritten) {
  core::Settings settings = core::Settings::defaults();
  settings.game_lang = "en";
  ASSERT_TRUE(core::write_settings(settings));
  settings.extra_env = std::string(core::settings_file_max_bytes, 'x');
  const auto refused = core::write_settings(settings);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "File too large");
  EXPECT_EQ(core::load_settings_file().game_lang, "en");

  // Just within the bound it is written and read back whole.
  settings.extra_env.resize(core::settings_file_max_bytes -
                            (core::settings_file_text(settings).size() - settings.extra_env.size()));
  ASSERT_TRUE(core::write_settings(settings));
  EXPECT_EQ(core::load_settings_file(), settings);
}

}  // namespace
