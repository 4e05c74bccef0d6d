/*
 * Linux form of exchange_paths: renameat2 with RENAME_EXCHANGE swaps both entries, relative paths
 * resolved against the working directory.
 */
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "platform/exchange.h"

namespace platform {

std::expected<void, int> exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace platform
