#pragma once

// Fakes of what the player and the port's build leave on disk: the user's copy
// as RPCS3 installed it, a built install described by "install.json", and a
// development checkout of the port. Everything is written below a folder the
// test names (usually inside the sandbox's HOME).

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "sfo/sfo.h"

namespace testkit {

class Sandbox;

/// A 2x1 blue PNG (the fixtures' ICON0.PNG) and a 3x1 red PNG (their PIC1.PNG).
std::string_view icon_png();
std::string_view background_png();

/// PARAM.SFO values of the store release: TITLE_ID QZRV41729, the given
/// APP_VER and the title "quORVANE 2".
sfo::SfoMap store_sfo(std::string_view app_ver = "01.03");

/// Which form `write_sfo` produces.
enum class SfoForm { binary, text };

/// A parameter file holding exactly `values`. Binary: one 0x0204 text entry per
/// key, its maximum length the value's length plus its NUL rounded up to a
/// multiple of 4, keys sorted. Text: "KEY=value\n" per key in key order; values
/// are not escaped, so a value holding a line feed reads back as a continuation.
std::string write_sfo(const sfo::SfoMap& values, SfoForm form = SfoForm::binary);

/// Writes a PARAM.SFO holding exactly `values`, creating its folder.
void write_param_sfo(const std::filesystem::path& file, const sfo::SfoMap& values, SfoForm form = SfoForm::binary);

/// Writes an executable file (mode 0755), creating its folder.
void write_executable(const std::filesystem::path& file, std::string_view text);

/// What `make_copy` leaves inside a game folder.
struct CopyOptions {
  sfo::SfoMap sfo = store_sfo();
  bool eboot = true;  // USRDIR/EBOOT.BIN
  bool art = true;    // ICON0.PNG and PIC1.PNG
};

/// A game folder as RPCS3 installs the store release, e.g.
/// make_copy(rpcs3 / "dev_hdd0/game/QZRV41729"); answers the folder.
std::filesystem::path make_copy(const std::filesystem::path& game_dir, const CopyOptions& options = {});

/// The emulator's data folder under a home folder ("Library/Application Support/rpcs3").
std::filesystem::path rpcs3_under(const std::filesystem::path& home);

/// The copy inside the emulator's data folder of `home`: its dev_hdd0/game/QZRV41729.
std::filesystem::path make_rpcs3_copy(const std::filesystem::path& home, const CopyOptions& options = {});

/// A built install and the paths its "install.json" names.
struct FakeInstall {
  std::filesystem::path dir;  // holds install.json
  std::filesystem::path port_dir;
  std::filesystem::path run_sh;      // "#!/bin/sh" script that execs the executable with its arguments
  std::filesystem::path executable;  // "#!/bin/sh" script running `game_script`
  std::filesystem::path vfs;         // holds PS3_GAME/PARAM.SFO, ICON0.PNG, PIC1.PNG
  std::filesystem::path icon;
  std::filesystem::path background;
};

struct InstallOptions {
  std::string title = "quORVANE 2";
  std::string app_ver = "01.03";
  /// The body of the fake game program (after "#!/bin/sh").
  std::string game_script = "exit 0";
  std::string built_at = "2024-05-01T12:00:00Z";
  std::string port_commit = "1111111111111111111111111111111111111111";
  std::string toolkit_commit = "2222222222222222222222222222222222222222";
};

/// A built install in `dir` as the rebuild script leaves it; install.json names
/// absolute paths inside `dir`.
FakeInstall make_install(const std::filesystem::path& dir, const InstallOptions& options = {});

/// A development checkout at `root`: quorvane2-lle/build/Quorvane2Recomp (or the
/// .app form), quorvane2-lle/run.sh and quorvane2/vfs/PS3_GAME/PARAM.SFO.
struct CheckoutOptions {
  bool built = true;
  bool app_bundle_form = false;
  bool param_sfo = true;
};
void make_checkout(const std::filesystem::path& root, const CheckoutOptions& options = {});

/// The stand-in port checkout in the source tree: with QUORVANE2_REPO naming
/// it, the launcher finds its quorvane2-lle/tools/rebuild.py. The script honours
/// the rebuild script's command lines, "--check-json" report and step lines and
/// fills its output folder with a fake install (its own description lists the
/// FAKE_* switches).
std::filesystem::path standin_port();

/// A port checkout under `root` whose check fails at length: its report is a
/// JSON string of a million "x" that a control character breaks, and its
/// standard error "x" then 499,999 "é" (a MiB less one byte). Answers the
/// checkout, for QUORVANE2_REPO.
std::filesystem::path make_loud_check_port(const std::filesystem::path& root);

/// Makes the sandbox a Mac on which the setup commands run: the program table
/// points into the fakes (so Homebrew is fakes/brew), PATH holds only the fakes
/// and the system folders, QUORVANE2_REPO names the stand-in port, the Command
/// Line Tools are present (FAKE_CLT_DIR) or not, and fakes/python3.12 stands in
/// for Homebrew's Python (remove it for a Mac without Python).
void use_standin_port(Sandbox& sandbox, bool clt = true);

}  // namespace testkit
