#pragma once

#include <filesystem>
#include <optional>

#include "core/app.h"

namespace app_icon {

/// Starts the Dock-icon sync on a thread of the application's run time and
/// returns at once.
void sync_app_icon(core::App& app);

/// The sync itself, on the calling thread (not the main one): applies the
/// composed icon when its key differs from the one last applied.
void sync_dock_icon(core::App& app);

/// Not on the main thread. Reads and decodes the PNG file here, then hands the
/// main thread the step that shows the picture as the Dock icon, or the default
/// icon when there is no file or it cannot be read; does not wait for it, and a
/// shell whose loop is gone drops it silently. A file that is no picture, or a
/// picture the shell cannot show, leaves the Dock as it was, with one line on
/// standard error naming what failed.
void apply_dock_icon(core::App& app, const std::optional<std::filesystem::path>& png);

}  // namespace app_icon
