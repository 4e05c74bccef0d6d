#pragma once

#include <expected>
#include <filesystem>

namespace platform {

/// Swaps two paths in one atomic step (Linux renameat2 RENAME_EXCHANGE, macOS
/// renamex_np RENAME_SWAP). Fails with the errno; ENOTSUP or EINVAL when the
/// file system cannot do it.
std::expected<void, int> exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace platform
