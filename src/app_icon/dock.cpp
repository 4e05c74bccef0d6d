#include "app_icon/dock.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app_icon/composed.h"
#include "app_icon/refresh.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "core/shell.h"
#include "platform/files.h"

namespace app_icon {

void sync_app_icon(core::App& app) {
  try {
    std::thread([app]() mutable { sync_dock_icon(app); }).detach();
  } catch (const std::system_error& error) {
    fmt::print(stderr, "[launcher] failed to spawn thread: {}\n", error.what());
    std::abort();
  }
}

void sync_dock_icon(core::App& app) {
  const auto icon = composed_icon(core::load_settings_file());
  std::string new_key = key(icon);
  auto stored = app.state.icon_key.lock();
  if (*stored == new_key) return;
  *stored = std::move(new_key);
  // Handed to the main thread while the key is held, so the Dock steps arrive
  // in the order their keys were stored.
  apply_dock_icon(app, icon);
}

void apply_dock_icon(core::App& app, const std::optional<std::filesystem::path>& png) {
  // An icon file that cannot be read counts as none: the Dock returns to the default.
  std::optional<std::filesystem::path> readable = png;
  if (png && !platform::read_file(*png)) readable.reset();
  core::Shell& shell = app.shell;
  // No reply is awaited; a shell whose loop is gone drops the step unseen.
  shell.post_to_main([&shell, readable] {
    if (!shell.on_main_thread()) return;
    if (shell.set_dock_icon(readable) && readable)
      std::fputs("[launcher] app icon: AppKit could not read the composed image\n", stderr);
  });
}

}  // namespace app_icon
