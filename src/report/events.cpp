/*
 * Writes the session's event log and builds the environment for a game run in debug mode. event()
 * checks with stat whether the log exists before opening it, to decide on the header. It records
 * game.log's current size on each line and appends with one open-for-append and a loop of writes.
 * env() points the game's output paths into the report folder, where info() later counts surfaces
 * and shaders and looks for the pending capture trigger.
 */
#include "report/events.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "platform/error.h"
#include "platform/unique_fd.h"
#include "platform/utf8.h"

namespace report {
namespace {

namespace fs = std::filesystem;

std::string cleaned(std::string_view detail) {
  std::string text(detail);
  for (char& c : text) {
    // Only TAB and LF are replaced, so a detail cannot add a column or a line; other bytes pass
    // unchanged.
    if (c == '\t' || c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

std::uint64_t log_bytes(const fs::path& report) {
  struct stat facts {};
  if (::stat((report / "game.log").c_str(), &facts) != 0) return 0;
  return static_cast<std::uint64_t>(facts.st_size);
}

std::expected<void, std::string> event(const fs::path& report, std::uint64_t unix_ms, std::string_view utc,
                                       std::string_view kind, std::string_view detail) {
  const fs::path path = report / "events.tsv";
  struct stat facts {};
  // Any stat failure, not only a missing file, counts as a new file and writes the header.
  const bool needs_header = ::stat(path.c_str(), &facts) != 0;
  const std::uint64_t size = log_bytes(report);

  // Without blocking: a FIFO with no reader in the file's place fails at once.
  platform::UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!file) return std::unexpected(platform::Error::at(path, errno).text);

  std::string line = needs_header ? std::string(events_header) : std::string();
  line += fmt::format("{}\t{}\t{}\t{}\t{}\n", utc, unix_ms, size, kind, cleaned(detail));
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(file.get(), rest.data(), rest.size());
    // A write interrupted before writing anything is retried; after a partial write the loop goes
    // on with the remaining bytes.
    if (written < 0 && errno == EINTR) continue;
    // A zero-byte write would loop forever, so it is reported with the system text for EIO.
    if (written <= 0) return std::unexpected(platform::system_text(written < 0 ? errno : EIO));
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

core::EnvPairs env(const fs::path& report) {
  auto in_report = [&](const char* name) { return platform::path_text(report / name); };
  return {
      {"LANTERNIX_ENG_TEXLOG", "1"},
      {"LANTERNIX_ENG_SHADER_DUMP", in_report("shaders")},
      {"LANTERNIX_METAL_SURF_DUMP", in_report("surf")},
      {"LANTERNIX_METAL_SURF_DUMP_EVERY", "100000000"},
      {"LANTERNIX_METAL_SURF_DUMP_MIN", "2000000000"},
      {"LANTERNIX_METAL_PASS_LOG", "2"},
      {"LANTERNIX_METAL_PASS_LOG_MIN", "1"},
      {"LANTERNIX_METAL_PASS_LOG_EVERY", "100000000"},
      {"LANTERNIX_METAL_PASS_LOG_FLUSH", "1"},
      {"LANTERNIX_METAL_DUMP_TRIGGER", in_report(".dump-now")},
      {"LANTERNIX_METAL_FRAME_DUMP", in_report("frame.ppm")},
      {"LANTERNIX_METAL_FPS", "1"},
      {"LANTERNIX_ENG_FPSLOG", "1"},
      {"PS3_EDGE_WATCH", "1"},
      {"LV2_ERRDBG", "1"},
      {"AUDIO_RATE", "1"},
      {"LANTERNIX_ENG_DROPLOG", "1"},
      {"PS3_THREAD_DUMP", "60"},
      {"PS3_HANG_DUMP", "1"},
      {"PS3_VERBOSE", "1"},
  };
}

}  // namespace report
