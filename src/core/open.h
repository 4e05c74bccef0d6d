#pragma once

#include <expected>
#include <string>

namespace core {

/// Page command: opens one of the allow-listed web addresses with `open`.
std::expected<void, std::string> open_url(const std::string& url);

/// Page command: shows a path (or its parent when it does not exist) with `open`.
std::expected<void, std::string> reveal(const std::string& path);

}  // namespace core
