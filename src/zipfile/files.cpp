// The archive file on disk: read whole, written whole under "zip.partial".

#include <cerrno>
#include <cstdio>
#include <limits>
#include <fmt/format.h>

#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"
#include "zipfile/zipfile.h"

namespace zipfile {

std::expected<std::vector<Entry>, std::string> read(const std::filesystem::path& path, const Limits& limits) {
  std::string archive = platform::path_text(path);
  constexpr std::uint64_t slack = 1U << 20;
  std::uint64_t most = limits.total_bytes > std::numeric_limits<std::uint64_t>::max() - slack
                           ? std::numeric_limits<std::uint64_t>::max()
                           : limits.total_bytes + slack;
  // Only a regular file is read (never a FIFO or a device), and never more than the bound.
  auto bytes = platform::read_regular_file(path, most);
  if (!bytes) {
    if (bytes.error().sys == EFBIG) return std::unexpected(fmt::format("{}: too large for a save archive", archive));
    return std::unexpected(bytes.error().text);
  }
  return parse(*bytes, limits, archive);
}

std::filesystem::path partial_path(const std::filesystem::path& target) {
  std::filesystem::path partial = target;
  return partial.replace_extension("zip.partial");
}

std::expected<void, std::string> write(const std::filesystem::path& path, const std::vector<Entry>& entries) {
  auto archive = build(entries);
  if (!archive) return std::unexpected(archive.error());

  std::filesystem::path partial = partial_path(path);
  // Made new: a link planted at the temporary name is removed, never written through.
  if (auto written = platform::write_new_file(partial, *archive); !written)
    return std::unexpected(written.error().text);
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    int err = errno;
    std::remove(partial.c_str());
    return std::unexpected(platform::Error::at(path, err).text);
  }
  return {};
}

}  // namespace zipfile
