#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/app.h"

namespace play_shortcut {

/// Page command body (in a task): writes the play shortcut on the Desktop with
/// the launcher's icon, gives it the composed game icon while gameIcon is on,
/// and answers the bundle's path.
std::expected<std::string, std::string> create_play_shortcut(core::App& app);

/// `create_play_shortcut` for a given launcher bundle (nullopt: not running from one).
std::expected<std::string, std::string> create_play_shortcut_from(core::App& app,
                                                                  const std::optional<std::filesystem::path>& launcher);

}  // namespace play_shortcut
