#pragma once

#include <expected>
#include <string>

namespace core {
struct Settings;
}

namespace game {

/// The page's "Equivalent command": every variable of the launch environment as
/// NAME=value (value shell-quoted), then the quoted start script, joined with
/// blanks. Fails with the install lookup's message.
std::expected<std::string, std::string> launch_preview(const core::Settings& settings);

}  // namespace game
