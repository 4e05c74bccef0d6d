/*
 * Builds the launcher that the status and main-thread benchmarks share: a headless shell, the real
 * wiring and an App over them, on a home folder filled with a built install, written settings, 100
 * save slots, three texture mod packs and a shader cache. TypicalApp's members are built first, in
 * declaration order, because App takes the shell, state, runtime and wiring hooks; its constructor
 * body then writes the data to disk. typical_app keeps one TypicalApp for the whole run, and
 * command looks up rows in the command table by name.
 */
#include "app_kit.h"

#include <cstdlib>

#include "app/command_table.h"
#include "app/wiring.h"
#include "core/app_state.h"
#include "core/paths.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "kit.h"
#include "platform/json.h"
#include "saves/slots.h"
#include "shell/headless/headless_shell.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

// A built install as the rebuild script leaves it.
void make_install(const fs::path& dir) {
  // The executable is a shell script that exits with 0, and run.sh execs it with all its
  // arguments, so running either one returns at once with 0.
  const fs::path exe = dir / "Quorvane2Recomp.app/Contents/MacOS/Quorvane2Recomp";
  write_file(exe, "#!/bin/sh\nexit 0\n");
  fs::permissions(exe, fs::perms(0755));
  write_file(dir / "run.sh", "#!/bin/sh\nexec \"" + exe.string() + "\" \"$@\"\n");
  fs::permissions(dir / "run.sh", fs::perms(0755));
  write_file(dir / "vfs/PS3_GAME/PARAM.SFO", "TITLE=quORVANE 2\nAPP_VER=01.03\nTITLE_ID=QZRV41729\n");
  write_file(dir / "vfs/PS3_GAME/ICON0.PNG", icon_png());
  write_file(dir / "vfs/PS3_GAME/PIC1.PNG", icon_png());
  fs::create_directories(dir / "port");
  // The manifest records absolute paths inside dir, so it points at these files only while dir
  // stays where it is; the two commits are fixed 40-character strings.
  const platform::Json manifest = {
      {"title", "quORVANE 2"},
      {"app_ver", "01.03"},
      {"port_dir", (dir / "port").string()},
      {"run_sh", (dir / "run.sh").string()},
      {"executable", exe.string()},
      {"vfs", (dir / "vfs").string()},
      {"dev_flash", (dir / "dev_flash").string()},
      {"icon", (dir / "vfs/PS3_GAME/ICON0.PNG").string()},
      {"background", (dir / "vfs/PS3_GAME/PIC1.PNG").string()},
      {"toolkit_commit", std::string(40, '2')},
      {"port_commit", std::string(40, '1')},
      {"built_at", "2024-05-01T12:00:00Z"},
  };
  write_file(dir / "install.json", manifest.dump(2));
}

// Mod packs of 2,000 textures each and a shader cache of 500 files.
void make_mods_and_cache() {
  const fs::path mods = core::data_root() / "mods";
  // Three packs of 2,000 empty textures, each spread over 20 folders by t % 20; for pack 1 and t
  // 5, the name is 0000000000001005_5.png in textures/5.
  for (int pack = 0; pack < 3; ++pack) {
    const fs::path dir = mods / ("Pack " + std::to_string(pack));
    write_file(dir / "info.txt", "Sharper textures for the stations.\n");
    for (int t = 0; t < 2000; ++t) {
      char name[64];
      std::snprintf(name, sizeof name, "%016x_%d.png", 0x1000 * pack + t, t);
      write_file(dir / "textures" / std::to_string(t % 20) / name, "");
    }
  }
  make_shader_cache();
}

}  // namespace

// Each file is 16 KiB of save_bytes seeded by its index, so a second call rewrites the same 500
// files with the same bytes, which lets a benchmark refill the cache after clearing it.
void make_shader_cache() {
  for (int f = 0; f < 500; ++f) {
    write_file(core::data_root() / "shader-cache" / ("pipeline" + std::to_string(f) + ".bin"), save_bytes(16384, f));
  }
}

namespace {

// app is declared last because it takes the shell, state, runtime and the wiring's hooks; the
// constructor body runs after all members exist, so the App is built before any data is on disk.
struct TypicalApp {
  shell::HeadlessShell shell;
  core::AppState state;
  core::Runtime runtime{1, 1};
  app::Wiring wiring = app::wiring({"quorvane2-recomp"});
  core::App app{shell, state, runtime, &wiring.hooks};

  TypicalApp() {
    make_install(core::default_install_dir());
    core::Settings settings;
    settings.install_dir = core::default_install_dir().string();
    // The settings name the install folder; a failed write aborts the run instead of timing a
    // launcher without them.
    if (!core::write_settings(settings)) std::abort();
    const auto savedata = saves::save_locations(settings).port_savedata();
    // 100 slots of six files each: PARAM.SFO, ICON0.PNG and four files of 4,096 bytes.
    for (int i = 0; i < 100; ++i) make_slot(savedata, i, 6, 4096);
    make_mods_and_cache();
  }
};

}  // namespace

core::App& typical_app() {
  // Built, with all its data, on the first call only; every later call returns the same App.
  static TypicalApp launcher;
  return launcher.app;
}

const core::Command& command(std::string_view name) {
  for (const auto& row : app::command_table()) {
    if (row.name == name) return row;
  }
  // With no row of that name, the run stops instead of timing nothing.
  std::abort();
}

}  // namespace bench
