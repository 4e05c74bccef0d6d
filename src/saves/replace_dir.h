#pragma once

// Replaces a folder wholesale: the new content is built in a hidden sibling,
// the old folder is moved aside to a second one, the new folder takes the name,
// and only then is the old content deleted. Every failure puts the old folder
// back under its name (unless moving it back fails as well). Cut short between
// the two renames, the old folder is left whole in the hidden one, and the next
// replace puts it back first; removed after the swap, it is renamed out of sight
// first, so a ".NAME.previous" is never half deleted.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace saves {

/// Puts back a folder an interrupted `replace_dir` left moved aside: when
/// nothing is under `target`'s name and ".NAME.previous" is beside it, that old
/// folder takes its name again. Callers run it before they read or back up the
/// target; `replace_dir` runs it first as well.
void put_back_moved_aside(const std::filesystem::path& target);

/// Builds the new content in the folder it is given (which exists and is empty).
using Fill = std::function<std::expected<void, std::string>(const std::filesystem::path& incoming)>;

/// Replaces `target` by the folder `fill` builds, through ".NAME.incoming" and
/// ".NAME.previous" beside it. A target that is a symbolic link is moved aside
/// and removed as the link; the folder it points to is never emptied. Failure:
/// "no parent folder", "no folder name", the fill's own message or "PATH: error".
std::expected<void, std::string> replace_dir(const std::filesystem::path& target, const Fill& fill);

}  // namespace saves
