#pragma once

#include <optional>
#include <string_view>

namespace platform::mac {

/// Main thread only. Sets the custom Finder icon of a folder or bundle from PNG
/// bytes, or removes it with nullopt; answers whether the system reported
/// success (false, without touching anything, when the bytes are not a picture).
/// On Linux the icon is the PNG kept as the file "Icon\r" inside the folder.
bool set_file_icon(std::string_view path, std::optional<std::string_view> png);

}  // namespace platform::mac
