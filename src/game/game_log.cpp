/*
 * Decides where a start's game log goes, opens it for the game's output and reads its tail for the
 * page. The latest start's path is kept in the application state under a lock. Without one, the
 * fixed data-folder path is used, which matches what game_log_file creates outside debug mode.
 */
#include "game/game_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/app_state.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/unique_fd.h"
#include "platform/utf8.h"

namespace game {
namespace {

constexpr std::uint64_t min_read = 4096;
constexpr std::uint64_t max_read = 8 * 1024 * 1024;
constexpr std::uint64_t default_read = 512 * 1024;

std::uint64_t read_limit(std::optional<std::uint64_t> max_bytes) {
  // For example 100 becomes 4096, ten million becomes 8 MiB, and no value gives 512 KiB.
  return max_bytes ? std::clamp(*max_bytes, min_read, max_read) : default_read;
}

/// Reads up to `limit` bytes from the descriptor's position.
std::expected<std::string, platform::Error> read_up_to(int fd, std::uint64_t limit) {
  std::string bytes;
  bytes.resize(limit);
  std::size_t filled = 0;
  // A read may return fewer bytes than asked, so it loops. An interrupted read is retried, and
  // zero bytes means end of file, after which the string is cut to what was filled.
  while (filled < limit) {
    ssize_t got = ::read(fd, bytes.data() + filled, limit - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(platform::Error::system(errno));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

std::expected<std::filesystem::path, std::string> game_log_file(const std::optional<std::filesystem::path>& report) {
  if (report) return *report / "game.log";
  const auto logs = core::data_root() / "logs";
  if (auto created = platform::create_dirs(logs); !created) return std::unexpected(created.error().reason());
  return logs / "game.log";
}

std::filesystem::path game_log_path(core::AppState& state) {
  auto latest = state.game_log.lock();
  if (*latest) return **latest;
  return core::data_root() / "logs/game.log";
}

platform::Json to_json(const GameLog& log) {
  return {{"path", log.path},         {"exists", log.exists}, {"size", log.size},
          {"modified", log.modified}, {"text", log.text},     {"truncated", log.truncated}};
}

std::expected<GameLog, std::string> read_game_log(core::AppState& state, std::optional<std::uint64_t> max_bytes) {
  const auto path = game_log_path(state);
  const std::uint64_t limit = read_limit(max_bytes);
  GameLog log;
  log.path = platform::path_text(path);

  // Without blocking, so a FIFO in its place cannot hold the main thread.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  // A log that cannot be opened reads as missing, not as an error; only the later system calls
  // fail the read.
  if (!fd) return log;
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(platform::system_text(errno));
  if (!S_ISREG(info.st_mode)) return log;

  log.exists = true;
  log.size = static_cast<std::uint64_t>(info.st_size);
  log.modified = info.st_mtime > 0 ? static_cast<std::uint64_t>(info.st_mtime) : 0;
  log.truncated = log.size > limit;
  // Seeking to size minus limit leaves exactly the last `limit` bytes to read; for example, a 1
  // MiB file with the 512 KiB default is read from offset 524288.
  if (log.truncated && ::lseek(fd.get(), static_cast<off_t>(log.size - limit), SEEK_SET) < 0) {
    return std::unexpected(platform::system_text(errno));
  }

  auto bytes = read_up_to(fd.get(), limit);
  if (!bytes) return std::unexpected(std::move(bytes.error().text));
  std::string_view tail = *bytes;
  if (log.truncated) {
    // Start at a whole line, unless the tail holds no line break at all.
    if (auto line_feed = tail.find('\n'); line_feed != std::string_view::npos) tail.remove_prefix(line_feed + 1);
  }
  log.text = platform::utf8_lossy(tail);
  return log;
}

platform::Json log_paths(core::AppState& state) {
  const auto settings = core::load_settings_file();
  return {{"game", platform::path_text(game_log_path(state))},
          {"saves", platform::path_text(core::gamedata_root(settings.extra_env))}};
}

std::expected<LogHandles, std::string> open_game_log(const std::filesystem::path& path) {
  LogHandles log;
  log.out = platform::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!log.out) return std::unexpected(platform::system_text(errno));
  int flags = ::fcntl(log.out.get(), F_GETFL);
  // The non-blocking flag serves only the open; it is cleared so that the game's writes to the
  // file wait as usual.
  if (flags < 0 || ::fcntl(log.out.get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
    return std::unexpected(platform::system_text(errno));
  // A duplicated descriptor shares the open file's offset, so standard output and standard error
  // add to one another instead of overwriting each other.
  log.err = platform::UniqueFd(::fcntl(log.out.get(), F_DUPFD_CLOEXEC, 0));
  if (!log.err) return std::unexpected(platform::system_text(errno));
  return log;
}

}  // namespace game
