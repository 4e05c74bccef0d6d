#pragma once

#include "platform/rgba_image.h"

namespace platform::mac {

/// Main thread only. Shows the picture as the application's Dock icon, or the
/// application's default icon again with nullptr. Answers false, leaving the
/// Dock as it was, when AppKit could not make an image of the picture.
/// On Linux there is no Dock: nothing happens and the answer is true (the
/// window shell shows the picture as its window icon instead).
bool set_dock_icon(const RgbaImage* picture);

}  // namespace platform::mac
