#include "app_icon/refresh.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "graphics/compose.h"
#include "graphics/png.h"
#include "platform/error.h"
#include "platform/file_time.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"

namespace app_icon {
namespace {

constexpr std::uint32_t icon_size = 1024;

// The stamp holds a path and three numbers.
constexpr std::uint64_t stamp_max_bytes = 64 * 1024;

/// Serialises every refresh in the process, including its final existence check.
std::mutex& refresh_lock() {
  static std::mutex lock;
  return lock;
}

/// What the stamp records of the source: its size and modification second.
struct SourceFacts {
  std::uint64_t size = 0;
  std::uint64_t mtime_secs = 0;
};

/// The file's size and modification second (links followed); nullopt when
/// they cannot be read or the time lies before 1970.
std::optional<SourceFacts> source_facts(const std::filesystem::path& src) {
  auto facts = platform::file_facts(src);
  if (!facts) return std::nullopt;
  auto secs = facts->modified.unix_secs();
  if (!secs) return std::nullopt;
  return SourceFacts{facts->size, *secs};
}

/// Failures keep the system's errno; the refresh line shows their reason alone.
std::expected<void, platform::Error> compose_into(const std::filesystem::path& dst, const std::filesystem::path& src,
                                                  std::string_view stamp) {
  auto bytes = platform::read_regular_file(src, graphics::max_png_file_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto picture = graphics::decode_png(*bytes);
  if (!picture) return std::unexpected(platform::Error::message(std::move(picture.error())));
  auto png = graphics::encode_png(graphics::compose(*picture, icon_size));
  if (!png) return std::unexpected(platform::Error::message(std::move(png.error())));

  if (auto made = platform::create_dirs(dst.parent_path()); !made) return made;
  const auto temp = std::filesystem::path(dst).replace_extension("png.tmp");
  // Both files are made new: a link standing at either name is removed, never written through.
  if (auto written = platform::write_new_file(temp, *png); !written) return written;
  if (::rename(temp.c_str(), dst.c_str()) != 0) return std::unexpected(platform::Error::system(errno));
  // The stamp follows the icon, so a failure in between only costs a recompose.
  return platform::write_new_file(std::filesystem::path(dst).replace_extension("png.src"), stamp);
}

}  // namespace

std::string key(const std::optional<std::filesystem::path>& path) {
  if (!path) return "";
  auto facts = platform::file_facts(*path);
  const platform::UnixNanos nanos = facts ? facts->modified.unix_nanos().value_or(0) : 0;
  return fmt::format("{}@{}", platform::path_text(*path), nanos);
}

std::optional<std::filesystem::path> refresh(const std::filesystem::path& dst,
                                             const std::optional<std::filesystem::path>& src) {
  std::lock_guard lock(refresh_lock());
  if (src) {
    if (auto facts = source_facts(*src)) {
      const std::string stamp =
          fmt::format("{}\n{}\n{}\n{}\n", platform::path_text(*src), facts->size, facts->mtime_secs, 1);
      const auto stamp_file = std::filesystem::path(dst).replace_extension("png.src");
      auto recorded = platform::read_regular_file(stamp_file, stamp_max_bytes);
      const bool current = platform::is_file(dst) && recorded && *recorded == stamp;
      if (!current) {
        if (auto made = compose_into(dst, *src, stamp); !made)
          fmt::print(stderr, "[launcher] app icon from {}: {}\n", platform::path_text(*src), made.error().reason());
      }
    }
  }
  if (platform::is_file(dst)) return dst;
  return std::nullopt;
}

}  // namespace app_icon
