/*
 * Loads the copy's icon and background pictures, draws the four library images from them and
 * encodes each as PNG. The icon is required, while a background that is absent, unreadable or
 * undecodable is passed to draw as none.
 */
#include "steam_art/steam_art.h"

#include "app_icon/copy_art.h"
#include "app_icon/game_icon.h"
#include "core/settings.h"
#include "game_install/install.h"
#include "graphics/png.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "steam_art/draw.h"

namespace steam_art {
namespace {

/// The largest picture file read; PNGs of the largest accepted sides are far smaller.
constexpr std::uint64_t max_picture_bytes = 64u * 1024 * 1024;

std::filesystem::path background_path(const core::Settings& settings) {
  // The built install's background is used only when is_file finds it; otherwise the copy's own
  // background path is returned, and an empty path there means no background.
  if (auto install = game_install::resolve_install(settings.install_dir);
      install && platform::is_file(install->background))
    return install->background;
  return app_icon::copy_art(settings.game_paths).background;
}

std::optional<graphics::RgbaImage> picture(const std::filesystem::path& path) {
  auto bytes = platform::read_regular_file(path, max_picture_bytes);
  if (!bytes) return std::nullopt;
  auto image = graphics::decode_png(*bytes);
  if (!image) return std::nullopt;
  return std::move(*image);
}

}  // namespace

std::optional<Pngs> steam_art(const core::Settings& settings) {
  auto icon_path = app_icon::icon_source(settings);
  if (!icon_path) return std::nullopt;
  auto icon = picture(*icon_path);
  if (!icon) return std::nullopt;
  const std::filesystem::path background = background_path(settings);
  const auto images = draw(*icon, background.empty() ? std::nullopt : picture(background));

  Pngs pngs;
  for (std::size_t i = 0; i < images.size(); ++i) {
    auto png = graphics::encode_png(images[i]);
    // One failed encoding discards all four pictures.
    if (!png) return std::nullopt;
    pngs[i] = std::move(*png);
  }
  return pngs;
}

}  // namespace steam_art
