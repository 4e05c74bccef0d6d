/*
 * Writes the on-disk fakes that the tests build on. These are fixed PNG pictures, parameter files
 * in binary or text form, a user's game copy, and a built install whose install.json manifest
 * lists absolute paths to its scripts, vfs and pictures. It also writes development checkouts and
 * a port whose check fails loudly. Every writer goes through write_file, which creates the parent
 * folders first. use_standin_port differs from the rest: it changes the sandbox's program table
 * and environment, and puts a python3.12 link in its fakes folder.
 */
#include "fixtures.h"

#include <fmt/format.h>

#include "platform/json.h"
#include "testkit.h"

namespace testkit {
namespace fs = std::filesystem;
namespace {

constexpr char icon_bytes[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x02\x00\x00"
    "\x00\x7b\x40\xe8\xdd\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xd0\x88\x3a\x01\x44\x00\x07\xcd\x02\x95\x10\x3f"
    "\xc7\x31\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
constexpr char background_bytes[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x01\x08\x02\x00\x00"
    "\x00\x94\x82\x83\xe3\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\x38\x61\x23\x07\x41\x00\x13\x06\x03\x67\xfa\x5f"
    "\x28\x95\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

// The machine's own python3, from a system folder.
fs::path system_python3() {
  // Checks the system folders in this order and takes the first regular file found.
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    fs::path candidate = fs::path(dir) / "python3";
    if (fs::is_regular_file(candidate)) return candidate;
  }
  // A non-fatal failure: the test goes on, with the conventional path returned below.
  ADD_FAILURE() << "no python3 on this machine";
  return "/usr/bin/python3";
}

void write_file(const fs::path& file, std::string_view bytes) {
  // Creates the parent folders first, so callers can name files deep in trees that do not exist
  // yet.
  fs::create_directories(file.parent_path());
  write_text(file, bytes);
}

}  // namespace

// The bytes hold embedded NULs, so the length comes from sizeof; the −1 drops the literal's
// terminating NUL.
std::string_view icon_png() { return {icon_bytes, sizeof icon_bytes - 1}; }
std::string_view background_png() { return {background_bytes, sizeof background_bytes - 1}; }

sfo::SfoMap store_sfo(std::string_view app_ver) {
  return {{"APP_VER", std::string(app_ver)}, {"TITLE", "quORVANE 2"}, {"TITLE_ID", "QZRV41729"}};
}

std::string write_sfo(const sfo::SfoMap& values, SfoForm form) {
  if (form == SfoForm::text) {
    std::string out;
    // One "KEY=value" line per entry, in the map's key order.
    for (const auto& [key, value] : values) out += key + "=" + value + "\n";
    return out;
  }
  std::vector<sfo::PsfEntry> entries;
  for (const auto& [key, value] : values) {
    // Value length plus its NUL, rounded up to a multiple of 4; for example "01.03" gives (5 + 1 +
    // 3) / 4 × 4 = 8.
    const auto max_len = std::uint32_t((value.size() + 1 + 3) / 4 * 4);
    entries.push_back(sfo::PsfEntry::str_entry(key, value, max_len));
  }
  return sfo::psf_write(entries);
}

void write_param_sfo(const fs::path& file, const sfo::SfoMap& values, SfoForm form) {
  write_file(file, write_sfo(values, form));
}

void write_executable(const fs::path& file, std::string_view text) {
  write_file(file, text);
  fs::permissions(file, fs::perms(0755));
}

fs::path make_copy(const fs::path& game_dir, const CopyOptions& options) {
  write_param_sfo(game_dir / "PARAM.SFO", options.sfo);
  // The explicit length 8 keeps the bytes after the embedded NUL, which a plain C-string
  // conversion would stop at.
  if (options.eboot) write_file(game_dir / "USRDIR" / "EBOOT.BIN", std::string_view("SCE\0fake", 8));
  if (options.art) {
    write_file(game_dir / "ICON0.PNG", icon_png());
    write_file(game_dir / "PIC1.PNG", background_png());
  }
  return game_dir;
}

fs::path rpcs3_under(const fs::path& home) { return home / "Library/Application Support/rpcs3"; }

fs::path make_rpcs3_copy(const fs::path& home, const CopyOptions& options) {
  return make_copy(rpcs3_under(home) / "dev_hdd0/game/QZRV41729", options);
}

FakeInstall make_install(const fs::path& dir, const InstallOptions& options) {
  FakeInstall install;
  install.dir = dir;
  install.port_dir = dir / "port";
  install.executable = dir / "Quorvane2Recomp.app/Contents/MacOS/Quorvane2Recomp";
  install.run_sh = dir / "run.sh";
  install.vfs = dir / "vfs";
  install.icon = install.vfs / "PS3_GAME/ICON0.PNG";
  install.background = install.vfs / "PS3_GAME/PIC1.PNG";

  fs::create_directories(install.port_dir);
  // The executable is a shell script whose body is the caller's game_script.
  write_executable(install.executable, fmt::format("#!/bin/sh\n{}\n", options.game_script));
  // run.sh passes all its arguments through to the executable, naming it by its absolute path in
  // single quotes.
  write_executable(install.run_sh, fmt::format("#!/bin/sh\nexec '{}' \"$@\"\n", install.executable.string()));
  write_param_sfo(install.vfs / "PS3_GAME/PARAM.SFO",
                  {{"APP_VER", options.app_ver}, {"TITLE", options.title}, {"TITLE_ID", "QZRV41729"}});
  write_file(install.icon, icon_png());
  write_file(install.background, background_png());

  platform::Json manifest = {
      {"title", options.title},
      {"app_ver", options.app_ver},
      {"port_dir", install.port_dir.string()},
      {"run_sh", install.run_sh.string()},
      {"executable", install.executable.string()},
      {"vfs", install.vfs.string()},
      {"dev_flash", (dir / "dev_flash").string()},
      {"icon", install.icon.string()},
      {"background", install.background.string()},
      {"toolkit_commit", options.toolkit_commit},
      {"port_commit", options.port_commit},
      {"built_at", options.built_at},
  };
  // The manifest is written with an indent of 2 and names every path absolutely, so it holds only
  // for this dir.
  write_file(dir / "install.json", manifest.dump(2));
  return install;
}

void make_checkout(const fs::path& root, const CheckoutOptions& options) {
  const fs::path port = root / "quorvane2-lle";
  fs::create_directories(port / "build");
  write_executable(port / "run.sh", "#!/bin/sh\nexit 0\n");
  if (options.built) {
    fs::path program = options.app_bundle_form ? port / "build/Quorvane2Recomp.app/Contents/MacOS/Quorvane2Recomp"
                                               : port / "build/Quorvane2Recomp";
    write_executable(program, "#!/bin/sh\nexit 0\n");
  }
  if (options.param_sfo) write_param_sfo(root / "quorvane2/vfs/PS3_GAME/PARAM.SFO", store_sfo());
  // The PS3_GAME folder is created even when no PARAM.SFO is asked for.
  fs::create_directories(root / "quorvane2/vfs/PS3_GAME");
}

fs::path standin_port() { return Q2_STANDIN_PORT_DIR; }

fs::path make_loud_check_port(const fs::path& root) {
  const fs::path repo = root / "loud-port";
  fs::create_directories(repo / "quorvane2-lle/tools");
  // The doubled backslash reaches Python as \x01, so Python emits the control byte itself; stdout
  // never closes its JSON string.
  write_text(repo / "quorvane2-lle/tools/rebuild.py",
             "import sys\n"
             "sys.stdout.write('{\"checks\": \"' + 'x' * 1000000 + '\\x01')\n"
             "sys.stderr.buffer.write(b'x' + 'é'.encode() * 499999)\n");
  return repo;
}

void use_standin_port(Sandbox& sandbox, bool clt) {
  platform::set_programs(sandbox.fake_programs());
  sandbox.set_env("QUORVANE2_REPO", standin_port().string());
  const fs::path clt_dir = sandbox.root() / "CommandLineTools";
  fs::create_directories(clt_dir);
  // The CLT folder always exists, but FAKE_CLT_DIR is set to it or unset depending on clt.
  sandbox.set_env("FAKE_CLT_DIR", clt ? std::optional(clt_dir.string()) : std::nullopt);
  // Only the fakes and the system folders, so no Python of this machine's own
  // set-up (pyenv shims, ...) is found; without the tools the system folder's
  // Python is passed over, while this stand-in for Homebrew's is not.
  sandbox.set_env("PATH", sandbox.fakes().string() + ":/usr/bin:/bin");
  // create_symlink fails when the link already exists, so any earlier link is removed first, which
  // lets this run twice in one sandbox.
  fs::remove(sandbox.fakes() / "python3.12");
  fs::create_symlink(system_python3(), sandbox.fakes() / "python3.12");
}

}  // namespace testkit
