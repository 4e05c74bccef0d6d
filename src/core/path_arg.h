#pragma once

// The one rule for every command argument that names a file or folder.

#include <expected>
#include <string>
#include <vector>

#include "platform/json.h"

namespace core {

/// The text unchanged, or "{text}: not a path this app opens" when it holds a
/// NUL byte: the system reads a path only up to there, so it would reach
/// another file than the one named.
std::expected<std::string, std::string> path_arg(std::string text);

/// Readers for records that hold paths: a string, or a list of strings, each
/// passing `path_arg`.
std::expected<std::string, std::string> as_path(const platform::Json& value);
std::expected<std::vector<std::string>, std::string> as_path_list(const platform::Json& value);

}  // namespace core
