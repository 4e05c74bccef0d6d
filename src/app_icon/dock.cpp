#include "app_icon/dock.h"

#include <cstdio>

#include <fmt/format.h>

#include "app_icon/game_icon.h"
#include "app_icon/refresh.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "core/shell.h"
#include "graphics/png.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"

namespace app_icon {

void sync_app_icon(core::App& app) {
  core::start_thread_or_abort(app.runtime, [app]() mutable { sync_dock_icon(app); });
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
  // The file is read and decoded here, once: the main thread only shows the
  // picture. A file that cannot be read (gone since it was composed) counts as
  // none, so the Dock returns to the default icon.
  std::optional<graphics::RgbaImage> picture;
  if (png) {
    if (auto bytes = platform::read_regular_file(*png, graphics::max_png_file_bytes)) {
      auto decoded = graphics::decode_png(*bytes);
      if (!decoded) {
        fmt::print(stderr, "[launcher] app icon: {}: {}\n", platform::path_text(*png), decoded.error());
        return;
      }
      picture = std::move(*decoded);
    }
  }
  core::Shell& shell = app.shell;
  // No reply is awaited; a shell whose loop is gone drops the step unseen.
  shell.post_to_main([&shell, picture = std::move(picture)] {
    if (!shell.on_main_thread()) return;
    if (auto failed = shell.set_dock_icon(picture)) fmt::print(stderr, "[launcher] app icon: {}\n", *failed);
  });
}

}  // namespace app_icon
