/*
 * macOS form of exchange_paths, swapping both entries with renamex_np and RENAME_SWAP, returning
 * errno on failure.
 */
#include <stdio.h>

#include <cerrno>

#include "platform/exchange.h"

namespace platform {

std::expected<void, int> exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace platform
