/*
 * Finds whether something else is busy with the game. It uses an exclusive, non-blocking flock on
 * the data folder's prepare.lock, plus text matches on the process list's executable paths and
 * command lines. A command line counts as a rebuild only when three things hold. The rebuild
 * script's path comes after a slash, a blank or nothing. None of the quick-run flags follows it.
 * And it is run by a python interpreter given neither -c nor -m.
 */
#include "prepare/busy.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/paths.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace prepare {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 2> game_endings{
    "/quorvane2-lle/build/Quorvane2Recomp", "/quorvane2-lle/build/Quorvane2Recomp.app/Contents/MacOS/Quorvane2Recomp"};

constexpr std::string_view script_piece = "quorvane2-lle/tools/rebuild.py";

constexpr std::array<std::string_view, 3> quick_run_words{"--check-json", "--dry-run", "--list-steps"};

/// The pieces between single blanks, empty ones skipped (tabs stay inside pieces).
std::vector<std::string_view> blank_pieces(std::string_view text) {
  // Example: "a  b" gives "a" and "b"; the empty piece between the two blanks is dropped.
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    auto end = text.find(' ');
    auto piece = text.substr(0, end);
    if (!piece.empty()) pieces.push_back(piece);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return pieces;
}

// Only ASCII capitals in `text` are lowered, so `prefix` must already be lowercase; "Python3"
// matches "python".
bool ascii_lower_starts_with(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

/// The interpreter before the script: a python program, without "-c" or "-m"
/// among its options.
bool runs_python(std::string_view before) {
  auto first_blank = before.find(' ');
  std::string_view program = before.substr(0, first_blank);
  if (auto slash = program.rfind('/'); slash != std::string_view::npos) program.remove_prefix(slash + 1);
  // Example: "/usr/bin/python3" leaves "python3", which passes; "py" and "perl" fail.
  if (program.size() < 6 || !ascii_lower_starts_with(program, "python")) return false;
  // With no options at all, the script is the interpreter's first argument.
  if (first_blank == std::string_view::npos) return true;
  for (auto piece : blank_pieces(before.substr(first_blank + 1))) {
    // The first piece that isn't an option ends the scan, so a "-c" or "-m" after it is not
    // counted.
    if (!piece.starts_with('-')) return true;
    if (piece == "-c" || piece == "-m") return false;
  }
  return true;
}

}  // namespace

LockResult take_lock() {
  const fs::path folder = core::data_root();
  if (auto made = platform::create_dirs(folder); !made) {
    return LockFailed{made.error().text};
  }
  const fs::path path = folder / "prepare.lock";
  // O_NONBLOCK keeps the open from blocking if a FIFO sits at that name.
  platform::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
  if (!file) return LockFailed{platform::Error::at(path, errno).text};
  // Retries only when a signal interrupts; EWOULDBLOCK means another process already holds the
  // lock.
  while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return LockBusy{};
    return LockFailed{platform::Error::at(path, errno).text};
  }
  return LockHeld{std::move(file)};
}

std::vector<std::string> process_lines(platform::ProcessField field) {
  std::vector<std::string> lines;
  for (const auto& line : platform::process_list(field)) lines.emplace_back(platform::trim(line));
  return lines;
}

bool is_game_executable(std::string_view comm) {
  return std::ranges::any_of(game_endings, [&](std::string_view ending) { return comm.ends_with(ending); });
}

bool is_rebuild_command(std::string_view line) {
  const auto at = line.find(script_piece);
  if (at == std::string_view::npos) return false;
  // The character before the script path must be a slash or a blank, so
  // "myquorvane2-lle/tools/rebuild.py" doesn't match.
  if (at > 0 && line[at - 1] != '/' && line[at - 1] != ' ') return false;
  // Only the words from the script path onward are searched for quick-run flags.
  for (auto word : platform::words(line.substr(at))) {
    if (std::ranges::find(quick_run_words, word) != quick_run_words.end()) return false;
  }
  // Example: "python3 -u /x/quorvane2-lle/tools/rebuild.py --all" passes, while "python3 -m
  // quorvane2-lle/tools/rebuild.py" fails on its "-m".
  return runs_python(line.substr(0, at));
}

bool game_running() { return std::ranges::any_of(process_lines(platform::ProcessField::comm), is_game_executable); }

bool rebuild_running() {
  return std::ranges::any_of(process_lines(platform::ProcessField::args),
                             [](const std::string& line) { return is_rebuild_command(line); });
}

}  // namespace prepare
