/*
 * Moves one save slot between the port's save folder and an RPCS3 user's, rewriting PARAM.SFO and
 * PARAM.PFD for the side they land on. Each direction checks the slot and its source PARAM.SFO,
 * puts back a target left moved aside, and makes a one-slot safety backup. It then reads what the
 * old target held and has replace_dir build the new slot in an incoming folder through an install
 * function. The install copies every file except the two PARAM files, then writes those from the
 * source's PSF file entries or text PARAM.PFD together with what the target held before. The
 * returned Report carries the safety backup and the slot name.
 */
#include "saves/exchange.h"

#include <algorithm>
#include <charconv>
#include <set>

#include <fmt/core.h>

#include "platform/regular_file.h"
#include "platform/utf8.h"
#include "saves/backup.h"
#include "saves/copy.h"
#include "saves/file_ops.h"
#include "saves/replace_dir.h"

namespace saves {
namespace {

namespace fs = std::filesystem;

// Skipped by every copy_tree here, because each install writes these two files itself.
const std::vector<std::string> param_files{"PARAM.SFO", "PARAM.PFD"};

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string no_save_there(const fs::path& slot) { return platform::path_text(slot) + ": no save there"; }

// A PSF key starting with '*' describes one file of the slot, named by the rest of the key.
bool is_file_entry(const sfo::PsfEntry& entry) { return entry.key.starts_with('*'); }

// A file entry marking its file protected: a 32-bit number that is exactly 1.
bool marks_protected(const sfo::PsfEntry& entry) {
  // The format must be psf_u32 and the first four bytes must be 01 00 00 00, the value 1 stored
  // low byte first. Any other value, a shorter field or a key that is not a file entry means not
  // protected.
  return is_file_entry(entry) && entry.format == sfo::psf_u32 && entry.data.size() >= 4 &&
         entry.data.compare(0, 4, std::string_view("\x01\0\0\0", 4)) == 0;
}

std::vector<std::string> protected_in(const std::vector<sfo::PsfEntry>& entries) {
  std::vector<std::string> names;
  for (const sfo::PsfEntry& entry : entries) {
    // substr(1) drops the '*', so "*DATA" yields "DATA".
    if (marks_protected(entry)) names.push_back(entry.key.substr(1));
  }
  return names;
}

// Returns nullopt both when the file cannot be read and when its bytes do not read as a text list,
// so callers fall back the same way in either case.
std::optional<std::vector<std::string>> text_pfd_file(const fs::path& path) {
  auto bytes = sfo::read_param_file(path);
  if (!bytes) return std::nullopt;
  return sfo::text_pfd(*bytes);
}

std::expected<void, std::string> write_into(const fs::path& incoming, std::string_view name, std::string_view bytes) {
  if (auto written = file_ops::write_file(incoming / name, bytes); !written) {
    return std::unexpected(platform::Error::at(incoming, written.error()).text);
  }
  return {};
}

// The new emulator PARAM.SFO when the emulator already had the slot: its entries,
// the port's texts where it has some, and an entry for each file that lacks one.
std::vector<sfo::PsfEntry> merged_sfo(std::vector<sfo::PsfEntry> entries, const sfo::SfoMap& port,
                                      const std::vector<std::pair<std::string, bool>>& files) {
  // Only the UTF-8 TITLE, SUB_TITLE and DETAIL entries take the port's text, and only when it is
  // non-empty. Every other entry, including the emulator's existing file entries and their
  // protection flags, stays as it was.
  for (sfo::PsfEntry& entry : entries) {
    if (entry.format != sfo::psf_utf8) continue;
    if (entry.key != "TITLE" && entry.key != "SUB_TITLE" && entry.key != "DETAIL") continue;
    auto value = port.find(entry.key);
    if (value != port.end() && !value->second.empty()) entry.set_str(value->second);
  }
  std::set<std::string> keys;
  for (const sfo::PsfEntry& entry : entries) keys.insert(entry.key);
  // A file the emulator already listed keeps its entry. A file new to the slot gets '*NAME' with 1
  // when the port marks it protected and 0 otherwise.
  for (const auto& [name, locked] : files) {
    if (!keys.contains("*" + name)) entries.push_back(sfo::PsfEntry::int_entry("*" + name, locked ? 1 : 0));
  }
  return entries;
}

// Whether a text PARAM.PFD holding only this name reads back as this name.
bool listable(const std::string& name) {
  // Writes a one-name list and reads it back; a name that changes or splits on the way, or that
  // makes the list unreadable, is refused.
  auto names = sfo::text_pfd(sfo::pfd_text({name}));
  return names && names->size() == 1 && names->front() == name;
}

}  // namespace

// Only the names from walk::go are kept, and they are sorted so that install_port_slot can
// binary_search them.
std::vector<std::string> copied_files(const fs::path& folder) {
  walk::Files files;
  walk::go(folder, "", files);
  std::vector<std::string> names;
  names.reserve(files.size());
  for (auto& [name, path] : files) names.push_back(std::move(name));
  std::sort(names.begin(), names.end());
  return names;
}

std::uint32_t attribute_value(std::string_view text) {
  // Accepts an optional '+' followed by digits only, and anything else gives 0, including '-',
  // spaces or empty text. from_chars also fails beyond the uint32 range, so "+12" gives 12 while
  // "4294967296" gives 0.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

std::vector<sfo::PsfEntry> rpcs3_sfo_new(const sfo::SfoMap& port, std::string_view slot,
                                         const std::vector<std::pair<std::string, bool>>& files) {
  auto value = [&](const char* key) {
    auto found = port.find(key);
    return found == port.end() ? std::string() : found->second;
  };
  std::string blist;
  // The file names are joined by '/', giving "DATA/EXTRA" for two files.
  for (const auto& [name, locked] : files) blist += (blist.empty() ? "" : "/") + name;
  // The field size is the text plus one byte, rounded up to a multiple of four: "DATA/EXTRA" is 10
  // bytes, so (10 + 1 + 3) / 4 * 4 = 12.
  const auto blist_max = std::uint32_t((blist.size() + 1 + 3) / 4 * 4);

  // The port's LIST_PARAM goes into SAVEDATA_LIST_PARAM and the slot name into SAVEDATA_DIRECTORY,
  // and missing port values become empty texts.
  std::vector<sfo::PsfEntry> entries{
      sfo::PsfEntry{"ACCOUNT_ID", sfo::psf_raw, std::string(16, '0'), 16},
      sfo::PsfEntry::int_entry("ATTRIBUTE", attribute_value(value("ATTRIBUTE"))),
      sfo::PsfEntry::str_entry("CATEGORY", "SD", 4),
      sfo::PsfEntry::str_entry("DETAIL", value("DETAIL"), 1024),
      sfo::PsfEntry::str_entry("PARAMS", "", 1024),
      sfo::PsfEntry::str_entry("PARAMS2", "", 12),
      sfo::PsfEntry::int_entry("PARENTAL_LEVEL", 0),
      sfo::PsfEntry::str_entry("SAVEDATA_DIRECTORY", slot, 32),
      sfo::PsfEntry::str_entry("SAVEDATA_LIST_PARAM", value("LIST_PARAM"), 8),
      sfo::PsfEntry::str_entry("SUB_TITLE", value("SUB_TITLE"), 128),
      sfo::PsfEntry::str_entry("TITLE", value("TITLE"), 128),
      sfo::PsfEntry::str_entry("RPCS3_BLIST", blist, blist_max),
  };
  // One '*NAME' entry for each copied file follows the fixed entries, with 1 marking the file
  // protected.
  for (const auto& [name, locked] : files) entries.push_back(sfo::PsfEntry::int_entry("*" + name, locked ? 1 : 0));
  return entries;
}

std::expected<void, std::string> install_rpcs3_slot(const fs::path& port_slot, std::string_view slot,
                                                    const std::optional<std::string>& old_sfo,
                                                    const std::optional<std::string>& old_pfd,
                                                    const fs::path& incoming) {
  if (auto copied = copy_tree(port_slot, incoming, param_files); !copied) return std::unexpected(copied.error().text);

  const fs::path port_sfo = port_slot / "PARAM.SFO";
  // An unreadable port PARAM.SFO becomes empty bytes rather than stopping the export here.
  const std::string port_bytes = sfo::read_param_file(port_sfo).value_or(std::string());
  const sfo::SfoMap port = sfo::sfo_values(port_bytes);
  const auto port_entries = sfo::psf_parse(port_bytes);

  std::vector<std::string> locked_names;
  // The protected names come from the port PARAM.SFO's file entries when it parses as PSF.
  // Otherwise they come from the port's text PARAM.PFD, and there are none when that is unreadable
  // too.
  if (port_entries) {
    locked_names = protected_in(*port_entries);
  } else {
    locked_names = text_pfd_file(port_slot / "PARAM.PFD").value_or(std::vector<std::string>{});
  }
  std::vector<std::pair<std::string, bool>> files;
  // Names come from what was actually copied, so a file that is protected but absent gets no
  // entry.
  for (std::string& name : copied_files(incoming)) {
    const bool locked = std::find(locked_names.begin(), locked_names.end(), name) != locked_names.end();
    files.emplace_back(std::move(name), locked);
  }

  std::vector<sfo::PsfEntry> entries;
  // Picks the new PARAM.SFO in order: the emulator's old one merged with the port texts when it
  // parses, else the port's parsed entries unchanged, else one built from scratch.
  if (auto old_entries = old_sfo ? sfo::psf_parse(*old_sfo) : std::nullopt) {
    entries = merged_sfo(std::move(*old_entries), port, files);
  } else if (port_entries) {
    entries = *port_entries;
  } else {
    entries = rpcs3_sfo_new(port, slot, files);
  }

  if (auto written = write_into(incoming, "PARAM.SFO", sfo::psf_write(entries)); !written) return written;
  // The written PARAM.SFO takes the port file's modification time.
  set_mtime(incoming / "PARAM.SFO", mtime(port_sfo));
  // The emulator's old PARAM.PFD is written back byte for byte; without one, the new slot has
  // none, since copy_tree skipped the port's.
  if (old_pfd) {
    if (auto written = write_into(incoming, "PARAM.PFD", *old_pfd); !written) return written;
  }
  return {};
}

std::expected<void, std::string> install_port_slot(const fs::path& source, const fs::path& incoming,
                                                   const std::optional<std::vector<std::string>>& previous) {
  if (auto copied = copy_tree(source, incoming, param_files); !copied) return std::unexpected(copied.error().text);
  const std::vector<std::string> copied = copied_files(incoming);

  // A slot without its PARAM.SFO would replace the user's slot as though all went well.
  const fs::path source_sfo = source / "PARAM.SFO";
  auto bytes = platform::read_regular_file(source_sfo, sfo::param_file_max_bytes);
  if (!bytes) return std::unexpected(bytes.error().text);

  // candidates stays nullopt unless the source's PARAM.SFO has file entries. File entries with
  // none marked give an empty list, which stops the fallbacks below and writes no PARAM.PFD.
  std::optional<std::vector<std::string>> candidates;
  if (auto entries = sfo::psf_parse(*bytes)) {
    if (std::any_of(entries->begin(), entries->end(), is_file_entry)) candidates = protected_in(*entries);
    sfo::SfoMap values;
    for (const sfo::PsfEntry& entry : *entries) values[entry.key] = entry.as_string();
    auto value = [&](const char* key) -> std::optional<std::string> {
      auto found = values.find(key);
      if (found == values.end()) return std::nullopt;
      return found->second;
    };
    // The PSF is reduced to the port's text form, with LIST_PARAM falling back to
    // SAVEDATA_LIST_PARAM and missing values becoming empty or 0.
    const sfo::PortSfo port_text{
        value("TITLE").value_or(""),
        value("SUB_TITLE").value_or(""),
        value("DETAIL").value_or(""),
        attribute_value(value("ATTRIBUTE").value_or("")),
        value("LIST_PARAM").value_or(value("SAVEDATA_LIST_PARAM").value_or("")),
    };
    if (auto written = write_into(incoming, "PARAM.SFO", sfo::port_sfo_text(port_text)); !written) return written;
    set_mtime(incoming / "PARAM.SFO", mtime(source_sfo));
  } else if (auto copied_sfo = saves::copy_file(source_sfo, incoming / "PARAM.SFO"); !copied_sfo) {
    return std::unexpected(copied_sfo.error().text);
  }

  // Fallbacks in order: the source's text PARAM.PFD, then the names the port slot held before,
  // then every copied file except the four media names.
  if (!candidates) candidates = text_pfd_file(source / "PARAM.PFD");
  if (!candidates) candidates = previous;
  if (!candidates) {
    static const std::set<std::string> media{"ICON0.PNG", "ICON1.PAM", "PIC1.PNG", "SND0.AT3"};
    candidates.emplace();
    for (const std::string& name : copied) {
      if (!media.contains(name)) candidates->push_back(name);
    }
  }

  // Only copied files, and only names the list can hold: one name the list
  // refuses would make the whole list unreadable.
  std::vector<std::string> locked;
  for (const std::string& name : *candidates) {
    // binary_search relies on copied being sorted by copied_files.
    if (std::binary_search(copied.begin(), copied.end(), name) && listable(name)) locked.push_back(name);
  }
  // When no name is protected, the new slot gets no PARAM.PFD.
  if (locked.empty()) return {};
  return write_into(incoming, "PARAM.PFD", sfo::pfd_text(locked));
}

std::expected<Report, std::string> export_to_rpcs3(const Locations& locations, std::string_view slot,
                                                   std::string_view user, std::uint64_t now) {
  if (!valid_slot(slot)) return std::unexpected(not_a_slot(slot));
  const fs::path source = locations.port_savedata() / slot;
  if (!is_file(source / "PARAM.SFO")) return std::unexpected(no_save_there(source));
  auto savedata = savedata_dir(locations, Side::rpcs3, user);
  if (!savedata) return std::unexpected(savedata.error());
  // The emulator's save folder and the user's home folder must both exist before anything is
  // touched.
  if (!is_folder(locations.rpcs3_homes / user)) return std::unexpected(fmt::format("RPCS3 user {} not found", user));
  const fs::path target = *savedata / slot;
  // An interrupted export's old slot: the backup and the merged PARAM.SFO need it.
  put_back_moved_aside(target);

  // The backup comes before the slot is replaced, so a failed backup leaves the emulator's slot
  // untouched, and trophies are left out. When the emulator had no such slot there is nothing to
  // copy, and the Report carries no backup.
  auto safety = create_backup(locations, Side::rpcs3, user, std::vector<std::string>{std::string(slot)}, false,
                              "before-export", now);
  if (!safety) return std::unexpected(safety.error());

  // Both are read before replace_dir swaps the folder, because install_rpcs3_slot builds the new
  // files from them.
  const auto old_sfo = sfo::read_param_file(target / "PARAM.SFO");
  const auto old_pfd = sfo::read_param_file(target / "PARAM.PFD");
  auto swapped = replace_dir(
      target, [&](const fs::path& incoming) { return install_rpcs3_slot(source, slot, old_sfo, old_pfd, incoming); });
  if (!swapped) return std::unexpected(swapped.error());
  return Report{std::move(*safety), {std::string(slot)}};
}

std::expected<Report, std::string> import_from_rpcs3(const Locations& locations, std::string_view user,
                                                     std::string_view slot, std::uint64_t now) {
  // This mirrors export_to_rpcs3: the source is the emulator user's slot, and the target is the
  // port's.
  if (!valid_slot(slot)) return std::unexpected(not_a_slot(slot));
  auto savedata = savedata_dir(locations, Side::rpcs3, user);
  if (!savedata) return std::unexpected(savedata.error());
  const fs::path source = *savedata / slot;
  if (!is_file(source / "PARAM.SFO")) return std::unexpected(no_save_there(source));
  const fs::path target = locations.port_savedata() / slot;
  put_back_moved_aside(target);

  // The port slot is backed up under port_user with reason "before-import", and the trophy folder
  // is left out.
  auto safety = create_backup(locations, Side::port, port_user, std::vector<std::string>{std::string(slot)}, false,
                              "before-import", now);
  if (!safety) return std::unexpected(safety.error());

  // Read before replacement; these names are used only as install_port_slot's fallback when the
  // source gives no protected names.
  const auto previous = sfo::previous_port_pfd(target);
  auto swapped =
      replace_dir(target, [&](const fs::path& incoming) { return install_port_slot(source, incoming, previous); });
  if (!swapped) return std::unexpected(swapped.error());
  return Report{std::move(*safety), {std::string(slot)}};
}

}  // namespace saves
