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
  // Applied while the key is held, so changes reach the main thread in the
  // order their keys were stored.
  apply_dock_icon(app, icon);
}

void apply_dock_icon(core::App& app, const std::optional<std::filesystem::path>& png) {
  std::optional<std::filesystem::path> readable = png;
  if (png && !platform::read_file(*png)) readable.reset();
  core::Shell& shell = app.shell;
  core::run_on_main_and_wait(shell, [&shell, &readable] {
    if (auto error = shell.set_dock_icon(readable)) fmt::print(stderr, "[launcher] app icon: {}\n", *error);
  });
}

}  // namespace app_icon
