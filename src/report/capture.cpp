/*
 * Records a capture in a debug report folder. It creates a trigger file, copies the current frame
 * image into shots, appends a line to captures.txt and records an event. last_captured_frame reads
 * the tail of game.log for the latest frame number. capture_live runs capture for the live session
 * and returns the report's info as JSON. find_crash_report picks the newest crash report file with
 * a given prefix modified since a given time.
 */
#include "report/capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/app_state.h"
#include "core/clock.h"
#include "platform/file_time.h"
#include "platform/folders.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"
#include "platform/utf8.h"
#include "report/events.h"
#include "report/info.h"
#include "report/numbers.h"

namespace report {
namespace {

namespace fs = std::filesystem;

// 512 KiB of game.log are scanned, so a frame mark further back than that is not found.
constexpr std::uint64_t log_tail_bytes = 524288;
constexpr std::string_view frame_mark = "] captured frame ";

std::expected<void, int> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A zero-byte write is reported as EIO, so the caller always gets an error number.
    if (written <= 0) return std::unexpected(written < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

/// The last `log_tail_bytes` of a regular file, or nothing.
std::optional<std::string> tail_of(const fs::path& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting, and fstat then rejects anything that is not
  // a regular file.
  platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat facts {};
  if (!file || ::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(facts.st_size);
  // Example: a 600000-byte file is read from offset 75712, and a smaller file from 0.
  off_t offset = static_cast<off_t>(size > log_tail_bytes ? size - log_tail_bytes : 0);
  std::string bytes;
  char buffer[65536];
  // The game may still be writing: read what is there now, at most the tail's size.
  while (bytes.size() < log_tail_bytes) {
    const ssize_t got = ::pread(file.get(), buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return bytes;
}

}  // namespace

std::optional<std::uint64_t> last_captured_frame(const fs::path& report) {
  const auto bytes = tail_of(report / "game.log");
  if (!bytes) return std::nullopt;
  const std::string text = platform::utf8_lossy(*bytes);
  // rfind takes the last mark, which is the most recent frame in the tail.
  const auto mark = text.rfind(frame_mark);
  if (mark == std::string::npos) return std::nullopt;
  std::string_view token = std::string_view(text).substr(mark + frame_mark.size());
  // The token runs to the next space or the end of the text, and parse_u64 gives none when it is
  // not a number.
  token = token.substr(0, token.find(' '));
  return parse_u64(token);
}

std::expected<std::uint32_t, std::string> capture(const fs::path& report, std::string_view utc, std::uint64_t unix_ms) {
  const std::uint32_t n = count_captures(report) + 1;

  platform::UniqueFd trigger(
      ::open((report / ".dump-now").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!trigger) return std::unexpected(platform::Error::at(report, errno).text);
  // The trigger file is closed right after it is created or emptied.
  trigger = platform::UniqueFd();

  // A failed copy does not fail the capture; "-" is recorded as its shot instead.
  const bool copied =
      platform::copy_regular_file(report / "frame.ppm", report / "shots" / fmt::format("shot{}.ppm", n)).has_value();
  const std::string shot = copied ? fmt::format("shots/shot{}.png", n) : "-";

  platform::UniqueFd list(
      ::open((report / "captures.txt").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!list) return std::unexpected(platform::system_text(errno));

  const auto frame = last_captured_frame(report);
  // The frame note is left out when no frame number was found.
  const std::string frame_note = frame ? fmt::format(", frame ~{}", *frame) : "";
  const std::string line = fmt::format("capture {} at {} UTC (last whole frame: {}{})\n", n, utc, shot, frame_note);
  if (auto written = write_all(list.get(), line); !written)
    return std::unexpected(platform::system_text(written.error()));

  std::string detail = fmt::format("n={}", n);
  if (frame) detail += fmt::format(" frame={}", *frame);
  detail += " shot=" + shot;
  if (auto recorded = event(report, unix_ms, utc, "capture", detail); !recorded)
    return std::unexpected(recorded.error());
  return n;
}

std::expected<platform::Json, std::string> capture_live(core::AppState& state) {
  const bool running = state.game_pid.get().has_value();
  auto session = state.session.lock();
  // Requires a session that is live and a game process that is running.
  if (!*session || !(*session)->live || !running) return std::unexpected("the game was not started in debug mode");
  const std::uint64_t ms = core::now_millis();
  // utc_text is given whole seconds, while the event keeps the milliseconds.
  auto n = capture((*session)->report_dir, core::utc_text(ms / 1000), ms);
  if (!n) return std::unexpected(n.error());
  return to_json(info((*session)->report_dir, true));
}

std::optional<fs::path> find_crash_report(const fs::path& folder, std::string_view prefix, std::uint64_t since) {
  auto entries = platform::list_folder(folder);
  if (!entries) return std::nullopt;
  std::optional<fs::path> newest;
  std::uint64_t newest_time = 0;
  for (const auto& entry : *entries) {
    const std::string name = platform::utf8_lossy(entry.name);
    // Only names that start with the prefix and end in .ips or .crash are considered; names are
    // read lossily as UTF-8.
    if (!name.starts_with(prefix) || !(name.ends_with(".ips") || name.ends_with(".crash"))) continue;
    struct stat facts {};
    const fs::path path = folder / entry.name;
    // lstat judges a link by its own time, and entries with a negative modification time are
    // skipped.
    if (::lstat(path.c_str(), &facts) != 0 || facts.st_mtime < 0) continue;
    const auto modified = static_cast<std::uint64_t>(facts.st_mtime);
    if (modified < since) continue;
    // Only a strictly newer time replaces the choice, so among equal times the first one listed
    // stays.
    if (!newest || modified > newest_time) {
      newest = path;
      newest_time = modified;
    }
  }
  return newest;
}

}  // namespace report
