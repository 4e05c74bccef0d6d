/*
 * Carries out the hidden-sibling swap. The target path is normalised and its parent created, then
 * any folder left moved aside is restored. A stale incoming folder is cleared, recreated empty and
 * filled. If a target exists, it moves to its .NAME.previous sibling before incoming takes its
 * name. Old content is handed to remove_out_of_sight, and a leftover incoming folder is removed on
 * each failure path.
 */
#include "saves/replace_dir.h"

#include <fmt/core.h>

#include "platform/utf8.h"
#include "saves/backup.h"
#include "saves/file_ops.h"

namespace saves {
namespace {

namespace fs = std::filesystem;
using platform::Error;

// "a/b/" and "a/b/." name the folder "a/b".
fs::path without_trailing_parts(fs::path path) {
  while (path.has_relative_path() && (path.filename().empty() || path.filename() == ".")) path = path.parent_path();
  return path;
}

bool present(const fs::path& path, bool follow_links) {
  std::error_code ec;
  // Without following links, a dangling link still counts as present; a status error counts as
  // absent.
  return fs::exists(follow_links ? fs::status(path, ec) : fs::symlink_status(path, ec));
}

fs::path moved_aside(const fs::path& target) {
  // For the target "saves/SLOT" this gives "saves/.SLOT.previous".
  return target.parent_path() / fmt::format(".{}.previous", platform::path_text(target.filename()));
}

bool nameable(const fs::path& target) {
  // Refuses a bare root, a lone name with no parent part, and "..", since no hidden sibling can be
  // formed for them.
  return target.has_relative_path() && !target.parent_path().empty() && target.filename() != "..";
}

}  // namespace

void put_back_moved_aside(const fs::path& target_given) {
  const fs::path target = without_trailing_parts(target_given);
  if (!nameable(target)) return;
  const fs::path previous = moved_aside(target);
  // The rename happens only while the target name is free, so a folder already under that name is
  // never displaced; a failed rename is ignored.
  if (!present(target, false) && present(previous, false)) (void)file_ops::rename(previous, target);
}

std::expected<void, std::string> replace_dir(const fs::path& target_given, const Fill& fill) {
  const fs::path target = without_trailing_parts(target_given);
  if (!target.has_relative_path() || target.parent_path().empty()) return std::unexpected("no parent folder");
  if (target.filename() == "..") return std::unexpected("no folder name");
  const fs::path parent = target.parent_path();
  const std::string name = platform::path_text(target.filename());

  if (auto made = file_ops::create_dirs(parent); !made) return std::unexpected(Error::at(parent, made.error()).text);

  const fs::path incoming = parent / fmt::format(".{}.incoming", name);
  const fs::path previous = moved_aside(target);
  put_back_moved_aside(target);

  // A leftover from an interrupted swap must go: its files would land in the target.
  if (auto cleared = file_ops::remove_all(incoming); !cleared && present(incoming, false)) {
    return std::unexpected(Error::at(incoming, cleared.error()).text);
  }
  if (auto made = file_ops::create_dirs(incoming); !made) {
    return std::unexpected(Error::at(incoming, made.error()).text);
  }

  if (auto filled = fill(incoming); !filled) {
    (void)file_ops::remove_all(incoming);
    return filled;
  }

  // Links are followed here, so a link to a folder counts as an existing target and is moved aside
  // as the link itself.
  const bool existed = present(target, true);
  if (existed) {
    // A stale one: the old folder a swap left there after the new one took its place.
    if (present(previous, false)) (void)remove_out_of_sight(previous);
    if (auto moved = file_ops::rename(target, previous); !moved) {
      (void)file_ops::remove_all(incoming);
      return std::unexpected(Error::at(target, moved.error()).text);
    }
  }
  if (auto moved = file_ops::rename(incoming, target); !moved) {
    // Moving the old folder back restores the target; if that rename also fails, the old folder
    // stays in .NAME.previous for the next put_back_moved_aside.
    if (existed) (void)file_ops::rename(previous, target);
    (void)file_ops::remove_all(incoming);
    return std::unexpected(Error::at(target, moved.error()).text);
  }
  // The new folder is already in place, so a failure to discard the old one does not fail the
  // replace.
  if (existed) (void)remove_out_of_sight(previous);
  return {};
}

}  // namespace saves
