#pragma once

#include <filesystem>
#include <optional>

#include "core/app.h"

namespace app_icon {

/// Starts the Dock-icon sync on a thread of its own and returns at once.
void sync_app_icon(core::App& app);

/// The sync itself, on the calling thread (not the main one): applies the
/// composed icon when its key differs from the one last applied.
void sync_dock_icon(core::App& app);

/// Not on the main thread. Sets the Dock icon to the PNG file, or back to the
/// default icon when there is none or it cannot be read; waits for the main
/// thread and drops the change silently when its loop is gone.
void apply_dock_icon(core::App& app, const std::optional<std::filesystem::path>& png);

}  // namespace app_icon
