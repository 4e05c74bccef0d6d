#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app.h"

namespace app_icon {

/// The answer when a step cannot be handed to the main thread (its loop is gone).
inline constexpr std::string_view main_thread_gone = "the window is closing: the main thread took no more work";

/// The answer of commands that need the packaged app.
inline constexpr std::string_view not_in_bundle = "the launcher is not running from an .app (development build)";

/// Main thread only. Sets the custom Finder icon of a bundle or folder from a
/// PNG file, or removes it with nullopt.
std::expected<void, std::string> set_finder_icon(const std::filesystem::path& target,
                                                 const std::optional<std::filesystem::path>& png);

/// Page command body (in a task): gives the launcher's bundle the composed icon,
/// or removes its custom icon; answers whether the bundle has one afterwards.
std::expected<bool, std::string> finder_icon(core::App& app, bool set);

/// `finder_icon` for a given bundle (nullopt: not running from one).
std::expected<bool, std::string> finder_icon_for(core::App& app, const std::optional<std::filesystem::path>& bundle,
                                                 bool set);

}  // namespace app_icon
