/*
 * Builds a ZIP of one report in memory. files() lists the tree, and each file is read under its
 * path relative to the report. Frames are converted to PNG, text files get the home folder
 * replaced, and zipfile::write stores the entries. A global mutex keeps packs one at a time.
 */
#include "report/pack.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/file_time.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"
#include "report/folders.h"
#include "report/home.h"
#include "report/ppm.h"
#include "zipfile/zipfile.h"

namespace report {
namespace {

namespace fs = std::filesystem;

// A report file bigger than this is left out: the archive is built in memory.
constexpr std::uint64_t file_max_bytes = 1ULL << 30;

std::mutex pack_lock;

bool left_out(std::string_view name) {
  // Matched against the relative name: only a top-level ".dump-now" is left out, while names
  // ending in ".zip" or ".partial" are left out at any depth.
  return name == ".dump-now" || name.ends_with(".zip") || name.ends_with(".partial");
}

bool is_text(std::string_view name) {
  for (std::string_view suffix : {".log", ".txt", ".md", ".json", ".tsv", ".ips"}) {
    if (name.ends_with(suffix)) return true;
  }
  return false;
}

/// The path below the report, its components as text joined with "/".
std::string relative_name(const fs::path& report, const fs::path& file) {
  std::string name;
  for (const fs::path& part : file.lexically_relative(report)) {
    if (!name.empty()) name += '/';
    name += platform::path_text(part);
  }
  return name;
}

std::uint64_t modified_secs(const fs::path& file) {
  auto facts = platform::file_facts(file);
  if (!facts) return 0;
  return facts->modified.unix_secs().value_or(0);
}

}  // namespace

std::string home_text() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    // A variable that is set but empty is returned as is, and pack() then skips replacement
    // because it is under 2 bytes.
    if (const char* value = std::getenv(name)) return platform::utf8_lossy(value);
  }
  return ".";
}

std::expected<std::uint64_t, std::string> pack(const fs::path& report, const fs::path& archive, std::string_view home) {
  const std::scoped_lock lock(pack_lock);
  std::vector<zipfile::Entry> entries;
  for (const fs::path& file : files(report)) {
    zipfile::Entry entry;
    entry.name = relative_name(report, file);
    if (left_out(entry.name)) continue;
    entry.time = modified_secs(file);
    // A file replaced by a link since the listing is left out, not followed.
    auto bytes = platform::read_regular_file(file, file_max_bytes, platform::AtLink::refuse);
    if (!bytes) continue;
    if (entry.name.ends_with(".ppm")) {
      if (auto png = ppm_to_png(*bytes)) {
        // When conversion fails, the PPM bytes stay under their .ppm name.
        entry.name.replace(entry.name.size() - 4, 4, ".png");
        bytes = std::move(*png);
      }
    } else if (is_text(entry.name) && home.size() >= 2) {
      bytes = tilde_home(platform::utf8_lossy(*bytes), home);
    }
    entry.data = std::move(*bytes);
    entries.push_back(std::move(entry));
  }
  // Files that were skipped do not count, so a folder holding only skipped files fails here.
  if (entries.empty()) return std::unexpected(platform::path_text(report) + ": nothing to pack");

  if (auto written = zipfile::write(archive, entries); !written) return std::unexpected(written.error());
  auto facts = platform::file_facts(archive);
  if (!facts) return std::unexpected(facts.error().reason());
  return facts->size;
}

}  // namespace report
