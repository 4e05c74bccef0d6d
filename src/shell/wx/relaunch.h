#pragma once

#include <expected>
#include <string>

namespace shell::wx {

/// Starts a new instance of the running executable with the same arguments,
/// sharing this process's standard streams. Does not wait for it.
std::expected<void, std::string> start_new_instance();

}  // namespace shell::wx
