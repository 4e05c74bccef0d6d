#pragma once

// The two fixes the page offers for missing build tools: Apple's installer of
// the Command Line Tools, and a Homebrew install whose output reaches the page
// line by line ("setup-line", then "setup-exit") and that can be stopped.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"

namespace prepare {

/// Whether the page may ask Homebrew for this package (exact names only).
bool installable(std::string_view package);

/// Starts `xcode-select --install` and does not wait for it: a thread of
/// `runtime` reaps its end.
std::expected<void, std::string> install_clt(core::Runtime& runtime);

/// Starts `brew install` of the packages; answers once it has started. Refuses
/// an empty list, any package outside the allow-list (before anything else),
/// a missing Homebrew and a second install.
std::expected<void, std::string> install_brew(core::App& app, const std::vector<std::string>& packages);

/// Ends the running install's whole process group; nothing when none runs.
void cancel_setup(core::App& app);

}  // namespace prepare
