// The loopback host: the launcher's core behind the headless shell, served over
// HTTP on 127.0.0.1 for page tests and scripts. `test-host --help` lists the options.
//
// The "--update-" options give the update service its manifest addresses, key
// and the CA file it trusts; without them install_update has no service.
// "--version-file" makes the host answer the text of FILE as its version, so a
// copy in an app bundle can tell which bundle it was started from.
// A restart starts the program again from the path read at start-up, with the
// same arguments, once this one has stopped serving; the host then prints
// "restarted as pid N".
// "--fake-programs" points the absolute program paths (osascript, ps, ...) into DIR.
// The first line on standard output is "listening on http://127.0.0.1:PORT".
// Arguments after "--" are what the start-up hook sees as the launcher's own.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/wiring.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "platform/files.h"
#include "platform/programs.h"
#include "platform/relaunch.h"
#include "platform/self.h"
#include "platform/utf8.h"
#include "shell/headless/headless_shell.h"
#include "tests/host/loopback_host.h"

namespace {

constexpr const char* usage =
    "usage: test-host [--port N] [--page DIR] [--test-commands] [--fake-programs DIR]\n"
    "                 [--update-endpoint URL]... [--update-pubkey BASE64] [--update-ca FILE]\n"
    "                 [--version-file FILE] [-- LAUNCHER ARGS...]\n"
    "\n"
    "  --port N               listen on 127.0.0.1:N (0, the default, picks a free port)\n"
    "  --page DIR             serve the built page from DIR (ui/dist)\n"
    "  --test-commands        add the test-only commands\n"
    "  --fake-programs DIR    run osascript, ps and the other absolute-path programs from DIR\n"
    "  --update-endpoint URL  an update manifest address (repeatable)\n"
    "  --update-pubkey BASE64 the key update packages are signed with\n"
    "  --update-ca FILE       the CA file the update service trusts\n"
    "  --version-file FILE    answer the text of FILE as the launcher's version\n"
    "  -- ARGS...             the launcher's own arguments, as the start-up hook sees them\n"
    "\n"
    "Prints \"listening on http://127.0.0.1:PORT\", then answers POST /invoke/<command>\n"
    "and streams events at GET /events.\n";

struct Options {
  bool help = false;
  int port = 0;
  std::optional<std::filesystem::path> page_dir;
  bool test_commands = false;
  std::optional<std::filesystem::path> fake_programs;
  std::vector<std::string> launcher_args{"quorvane2-recomp"};
  std::optional<shell::updater::Settings> update;
  std::optional<std::filesystem::path> version_file;
};

shell::updater::Settings& update_settings(Options& options) {
  if (!options.update) options.update.emplace();
  return *options.update;
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--port" && i + 1 < argc) {
      options.port = std::atoi(argv[++i]);
    } else if (arg == "--page" && i + 1 < argc) {
      options.page_dir = argv[++i];
    } else if (arg == "--test-commands") {
      options.test_commands = true;
    } else if (arg == "--fake-programs" && i + 1 < argc) {
      options.fake_programs = argv[++i];
    } else if (arg == "--update-endpoint" && i + 1 < argc) {
      update_settings(options).endpoints.emplace_back(argv[++i]);
    } else if (arg == "--update-pubkey" && i + 1 < argc) {
      update_settings(options).pubkey = argv[++i];
    } else if (arg == "--update-ca" && i + 1 < argc) {
      update_settings(options).ca_file = argv[++i];
    } else if (arg == "--version-file" && i + 1 < argc) {
      options.version_file = argv[++i];
    } else if (arg == "--") {
      for (++i; i < argc; ++i) options.launcher_args.emplace_back(argv[i]);
    } else {
      std::fprintf(stderr, "test-host: unknown option %s\n%s", argv[i], usage);
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // Read before an update can move the bundle this host runs from.
  (void)platform::executable_path();
  auto options = parse_options(argc, argv);
  if (!options) return 2;
  if (options->help) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (options->page_dir && !std::filesystem::is_directory(*options->page_dir)) {
    std::fprintf(stderr, "test-host: no page folder %s\n", options->page_dir->c_str());
    return 2;
  }

  if (options->fake_programs) platform::set_programs(platform::programs_in(*options->fake_programs));

  // The launcher's own wiring: only the shell differs from the window's.
  app::Wiring wiring = app::wiring(options->launcher_args);
  shell::HeadlessShell shell;
  shell.set_update_settings(options->update);
  if (options->version_file) {
    auto text = platform::read_file(*options->version_file);
    if (!text) {
      std::fprintf(stderr, "test-host: cannot read %s\n", options->version_file->c_str());
      return 2;
    }
    shell.set_version(std::string(platform::trim(*text)));
  }
  core::AppState state;
  core::Runtime runtime;
  core::App app{shell, state, runtime, &wiring.hooks};

  std::vector<core::Command> commands = wiring.commands;
  if (options->test_commands) {
    for (auto& row : test_host::test_commands()) commands.push_back(std::move(row));
  }

  test_host::LoopbackHost host(shell, app, std::move(commands), options->page_dir);
  auto port = host.start(options->port);
  if (!port) {
    std::fprintf(stderr, "test-host: cannot listen on 127.0.0.1:%d\n", options->port);
    return 1;
  }
  shell.post_to_main([&] { wiring.startup_hook(app); });
  std::printf("listening on http://127.0.0.1:%d\n", *port);
  std::fflush(stdout);

  int code = shell.run();
  host.stop();
  runtime.join();
  runtime.wait_for_threads();
  if (shell.restart_requested()) {
    auto started = platform::start_new_instance();
    if (!started) {
      std::fprintf(stderr, "test-host: the restart failed: %s\n", started.error().c_str());
      return 1;
    }
    std::printf("restarted as pid %d\n", static_cast<int>(*started));
    std::fflush(stdout);
  }
  return code;
}
