#include "platform/finder_icon.h"

#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace platform::mac {
namespace {

constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";

}  // namespace

bool set_file_icon(std::string_view path, std::optional<std::string_view> png) {
  const std::filesystem::path target(path);
  if (!is_dir(target)) return false;
  const auto icon_file = target / "Icon\r";
  if (!png) {
    std::error_code ec;
    std::filesystem::remove(icon_file, ec);
    return !ec;
  }
  // Stands in for the system refusing bytes it cannot read as a picture.
  if (!png->starts_with(png_signature)) return false;
  return write_file_atomic(icon_file, *png).has_value();
}

}  // namespace platform::mac
