/*
 * Reads, edits and rewrites an account's shortcuts.vdf and its grid artwork, reporting failures as
 * platform::Error. add and remove read the file, parse it with parse_file, edit the "shortcuts"
 * list with the functions of steam/shortcuts.h and serialise it with bytes_of. replace then copies
 * the current file aside and moves the new bytes in through a temporary file. Artwork is written
 * or deleted in the account's grid folder under the names art_names gives for the target's app id.
 */
#include "steam/store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/try.h"
#include "platform/utf8.h"
#include "steam/shortcuts.h"
#include "vdf/vdf.h"

namespace steam {
namespace fs = std::filesystem;

namespace {

using platform::Error;

std::expected<void, Error> rename_file(const fs::path& from, const fs::path& to, const fs::path& named) {
  // The error names `named` rather than either path, so callers can report the failure at the file
  // the user knows.
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(Error::at(named, errno));
  return {};
}

/// Writes each image under "{name}.tmp" and renames it into place; failures name the final path.
std::expected<void, Error> write_artwork(const fs::path& grid, const std::array<std::string, 4>& names,
                                         const Artwork& art) {
  if (auto made = platform::create_dirs(grid); !made) return std::unexpected(made.error());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const fs::path final_path = grid / names[i];
    // Writing under a temporary name first means the final name changes through one rename instead
    // of being written in place.
    const fs::path temp = grid / fmt::format("{}.tmp", names[i]);
    if (auto written = platform::write_new_file(temp, art[i]); !written)
      return std::unexpected(Error::at(final_path, written.error()));
    if (auto renamed = rename_file(temp, final_path, final_path); !renamed) return renamed;
  }
  return {};
}

std::expected<void, Error> delete_artwork(const fs::path& grid, std::uint32_t id) {
  for (const std::string& name : art_names(id)) {
    const fs::path path = grid / name;
    // Names for which is_file is false are skipped, so removing artwork that was never written is
    // not an error.
    if (!platform::is_file(path)) continue;
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) return std::unexpected(Error::at(path, ec.value()));
  }
  return {};
}

/// The tree of a file's bytes; no bytes is an empty top-level list without an end byte.
std::expected<vdf::List, Error> parse_file(std::string_view bytes) {
  // An empty file, or a missing one that read turns into no bytes, parses to an empty list with no
  // end byte; add supplies the end byte when it creates the "shortcuts" list.
  if (bytes.empty()) return vdf::List{.entries = {}, .end = std::nullopt};
  auto root = vdf::parse(bytes);
  if (!root) return std::unexpected(Error::message(std::move(root.error())));
  return std::move(*root);
}

std::string bytes_of(const vdf::List& root) {
  std::string out;
  vdf::write_list(out, root);
  return out;
}

}  // namespace

std::expected<std::string, Error> read(const fs::path& config) {
  auto bytes = platform::read_regular_file(config / "shortcuts.vdf", max_shortcuts_bytes);
  if (bytes) return std::move(*bytes);
  // Only a missing file counts as empty; any other read failure is passed on.
  if (bytes.error().sys == ENOENT) return std::string();
  return std::unexpected(std::move(bytes.error()));
}

std::expected<void, Error> replace(const fs::path& config, std::string_view bytes) {
  const fs::path file = config / "shortcuts.vdf";
  const fs::path backup = config / "shortcuts.vdf.quorvane2-backup";
  const fs::path temp = config / "shortcuts.vdf.quorvane2-tmp";
  // The backup is made only when there is a file to copy; a first write goes straight to the
  // temporary file and the rename.
  if (platform::is_file(file)) {
    auto current = platform::read_regular_file(file, max_shortcuts_bytes);
    if (!current) {
      // A system failure reading the file is told at the backup it was read for.
      return std::unexpected(current.error().sys != 0 ? Error::at(backup, current.error()) : current.error());
    }
    if (auto copied = platform::write_new_file(backup, *current); !copied) return std::unexpected(copied.error());
  }
  if (auto written = platform::write_new_file(temp, bytes); !written)
    return std::unexpected(std::move(written.error()));
  return rename_file(temp, file, file);
}

std::expected<void, Error> add(const User& user, const Target& target, const std::optional<Artwork>& art) {
  const fs::path grid = user.config / "grid";
  const auto names = art_names(app_id(target.exe));
  const std::string icon = art ? platform::path_text(grid / names[3]) : std::string();

  Q2_TRY(const std::string old, read(user.config));
  Q2_TRY(vdf::List root, parse_file(old));
  vdf::List* shortcuts = root.get_list_mut("shortcuts");
  // A missing "shortcuts" key is created as an empty list at the end of the root, but a key
  // holding something other than a list is refused rather than replaced.
  if (!shortcuts) {
    if (root.find("shortcuts")) return std::unexpected(Error::message("shortcuts.vdf: \"shortcuts\" is not a list"));
    root.entries.push_back(vdf::Entry{"shortcuts", vdf::List{}});
    if (!root.end) root.end = vdf::end_byte;
    shortcuts = &std::get<vdf::List>(root.entries.back().value);
  }
  put(*shortcuts, target, icon);
  const std::string fresh = bytes_of(root);

  // Artwork is written before the byte comparison, so it is refreshed even when the shortcuts file
  // needs no rewrite.
  if (art) {
    if (auto written = write_artwork(grid, names, *art); !written) return written;
  }
  if (fresh == old) return {};
  return replace(user.config, fresh);
}

std::expected<bool, Error> remove(const User& user, const Target& target) {
  Q2_TRY(const std::string old, read(user.config));
  bool dropped = false;
  if (!old.empty()) {
    Q2_TRY(vdf::List root, parse_file(old));
    vdf::List* shortcuts = root.get_list_mut("shortcuts");
    if (shortcuts && drop(*shortcuts, target.exe)) {
      if (auto replaced = replace(user.config, bytes_of(root)); !replaced) return std::unexpected(replaced.error());
      dropped = true;
    }
  }
  // Artwork is deleted whether or not an entry was dropped, and only after the file was rewritten,
  // so a failure here still leaves the entry gone.
  if (auto deleted = delete_artwork(user.config / "grid", app_id(target.exe)); !deleted)
    return std::unexpected(deleted.error());
  return dropped;
}

bool user_has(const User& user, const Target& target) {
  auto bytes = read(user.config);
  if (!bytes) return false;
  auto root = parse_file(*bytes);
  if (!root) return false;
  const vdf::List* shortcuts = root->get_list("shortcuts");
  return shortcuts && std::ranges::any_of(shortcuts->entries,
                                          [&](const vdf::Entry& entry) { return is_ours(entry.value, target.exe); });
}

}  // namespace steam
