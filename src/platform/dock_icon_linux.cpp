/*
 * Gives set_dock_icon a Linux body that does nothing and always reports success.
 */
#include "platform/dock_icon.h"

namespace platform::mac {

bool set_dock_icon(const RgbaImage*) { return true; }

}  // namespace platform::mac
