#pragma once

#include <expected>
#include <string>

namespace core {

class Runtime;

/// Page command: opens one of the allow-listed web addresses with `open`,
/// whose end a thread of `runtime` reaps.
std::expected<void, std::string> open_url(Runtime& runtime, const std::string& url);

/// Page command: shows a path (or its parent when it does not exist) with
/// `open`, whose end a thread of `runtime` reaps.
std::expected<void, std::string> reveal(Runtime& runtime, const std::string& path);

}  // namespace core
