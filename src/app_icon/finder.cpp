/*
 * Sets or removes the custom Finder icon of the launcher's bundle. finder_icon_for refreshes the
 * composed icon in the calling task, runs set_finder_icon on the main thread, then reads back
 * whether the bundle has an icon.
 */
#include "app_icon/finder.h"

#include <fmt/format.h>

#include "app_icon/game_icon.h"
#include "app_icon/refresh.h"
#include "core/settings.h"
#include "core/shell.h"
#include "graphics/png.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/finder_icon.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"

namespace app_icon {

std::expected<void, std::string> set_finder_icon(const std::filesystem::path& target,
                                                 const std::optional<std::filesystem::path>& png) {
  std::optional<std::string> bytes;
  if (png) {
    // A read failure returns its text before macOS is asked, so the icon stays as it was; with
    // nullopt the bytes stay empty.
    auto read = platform::read_regular_file(*png, graphics::max_png_file_bytes);
    if (!read) return std::unexpected(read.error().text);
    bytes = std::move(*read);
  }
  if (!platform::mac::set_file_icon(platform::path_text(target), bytes))
    return std::unexpected(fmt::format("{}: macOS did not change the icon (is the app in a folder you can write to?)",
                                       platform::path_text(target)));
  return {};
}

std::expected<bool, std::string> finder_icon(core::App& app, bool set) {
  return finder_icon_for(app, platform::app_bundle(), set);
}

std::expected<bool, std::string> finder_icon_for(core::App& app, const std::optional<std::filesystem::path>& bundle,
                                                 bool set) {
  if (!bundle) return std::unexpected(std::string(not_in_bundle));
  std::optional<std::filesystem::path> icon;
  if (set) {
    // Independent of gameIcon: the user asked for this icon explicitly.
    icon = refresh(composed_icon_file(), icon_source(core::load_settings_file()));
    if (!icon) return std::unexpected("no ICON0.PNG from your copy yet");
  }
  std::expected<void, std::string> outcome;
  // A false return means the main thread took no work and is reported as main_thread_gone;
  // otherwise outcome holds set_finder_icon's result.
  if (!core::run_on_main_and_wait(app.shell, [&] { outcome = set_finder_icon(*bundle, icon); }))
    return std::unexpected(std::string(main_thread_gone));
  if (!outcome) return std::unexpected(outcome.error());
  // The answer is read back from the bundle, not taken from `set`.
  return platform::has_finder_icon(*bundle);
}

}  // namespace app_icon
