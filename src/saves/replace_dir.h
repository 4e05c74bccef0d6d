#pragma once

// Replaces a folder wholesale: the new content is built in a hidden sibling,
// the old folder is moved aside to a second one, the new folder takes the name,
// and only then is the old content deleted. Every failure puts the old folder
// back under its name (unless moving it back fails as well).

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace saves {

/// Builds the new content in the folder it is given (which exists and is empty).
using Fill = std::function<std::expected<void, std::string>(const std::filesystem::path& incoming)>;

/// Replaces `target` by the folder `fill` builds, through ".NAME.incoming" and
/// ".NAME.previous" beside it. A target that is a symbolic link is moved aside
/// and removed as the link; the folder it points to is never emptied. Failure:
/// "no parent folder", "no folder name", the fill's own message or "PATH: error".
std::expected<void, std::string> replace_dir(const std::filesystem::path& target, const Fill& fill);

}  // namespace saves
