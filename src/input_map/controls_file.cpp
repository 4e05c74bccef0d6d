/*
 * Locates, reads and rewrites input.toml in the data folder. A read is a bounded, non-blocking
 * read of a regular file followed by a UTF-8 check and parse, and failing any step counts as no
 * file. Saving validates first, rereads the current file to keep its other sections, moves an
 * unreadable one aside, then writes the rendered text atomically.
 */
#include "input_map/controls_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/paths.h"
#include "input_map/bindings_json.h"
#include "platform/files.h"
#include "platform/unique_fd.h"
#include "platform/utf8.h"

namespace input_map {
namespace {

/// Far beyond any controls file; a larger one is not read.
constexpr std::size_t max_file_bytes = 1 << 20;

/// The bytes of a regular file of at most `limit` bytes, opened without blocking.
std::optional<std::string> read_small_regular_file(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK keeps open from waiting on a FIFO or device at the path; the fstat check then
  // refuses anything but a regular file.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info;
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  while (true) {
    ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    // Checked before appending, so the file is refused as soon as its total would pass the limit,
    // and no more than limit bytes are ever held.
    if (bytes.size() + static_cast<std::size_t>(got) > limit) return std::nullopt;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

/// Moves a file that exists but cannot be read as text out of the way.
std::expected<void, std::string> move_aside(const std::filesystem::path& path) {
  struct stat info;
  // lstat rather than stat, so a symbolic link, even one pointing nowhere, counts as present and
  // is itself renamed.
  if (::lstat(path.c_str(), &info) != 0) return {};  // nothing there
  std::filesystem::path aside = path;
  aside += ".bak";
  if (::rename(path.c_str(), aside.c_str()) != 0) return std::unexpected(platform::system_text(errno));
  return {};
}

}  // namespace

std::filesystem::path controls_path() { return core::data_root() / "input.toml"; }

std::optional<InputFile> read_controls(const std::filesystem::path& path) {
  auto text = read_small_regular_file(path, max_file_bytes);
  if (!text || !platform::is_utf8(*text)) return std::nullopt;
  return parse(*text);
}

platform::Json get_input_map() {
  const auto path = controls_path();
  const auto file = read_controls(path);
  Bindings bindings;
  if (file) bindings = {file->keyboard, file->mouse_buttons, file->controller};
  return {{"path", platform::path_text(path)}, {"exists", file.has_value()}, {"bindings", to_json(bindings)}};
}

std::expected<std::string, std::string> save_input_map(const Bindings& bindings) {
  if (auto invalid = validate(bindings)) return std::unexpected(*invalid);

  const auto path = controls_path();
  // Read again at save time so the file's current other sections are what render carries over.
  auto current = read_controls(path);
  InputFile file = current.value_or(InputFile{});
  file.keyboard = bindings.keyboard;
  file.mouse_buttons = bindings.mouse_buttons;
  file.controller = bindings.controller;

  if (auto created = platform::create_dirs(path.parent_path()); !created)
    return std::unexpected(created.error().reason());
  // Only an existing file that cannot be read as text is moved; otherwise the atomic write would
  // replace its bytes and lose them.
  if (!current) {
    if (auto moved = move_aside(path); !moved) return std::unexpected(moved.error());
  }
  if (auto written = platform::write_file_atomic(path, render(file)); !written)
    return std::unexpected(written.error().reason());
  return platform::path_text(path);
}

}  // namespace input_map
