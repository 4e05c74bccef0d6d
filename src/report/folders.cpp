/*
 * Keeps report folders under the data folder and resolves which one a request means. Folders whose
 * names start with a digit are sorted byte by byte, and the last in that order counts as newest
 * for list() and latest(). current_report() prefers the live session's folder over that newest
 * one. report_dir() adds lookup by id, checking the id's characters and that a real folder, not a
 * link, stands at the path.
 */
#include "report/folders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "core/app_state.h"
#include "core/paths.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/utf8.h"

namespace report {
namespace {

namespace fs = std::filesystem;

bool anything_at(const fs::path& path) {
  struct stat facts {};
  // lstat does not follow links, so a dangling link still counts as taken in create().
  return ::lstat(path.c_str(), &facts) == 0;
}

/// A folder itself: a link to one is not a report, wherever it points.
bool real_folder_at(const fs::path& path) {
  struct stat facts {};
  return ::lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

/// The report folders' names in `reports`, ascending byte by byte.
std::vector<std::string> report_names(const fs::path& reports) {
  std::vector<std::string> names;
  auto entries = platform::list_folder(reports);
  if (!entries) return names;
  for (const auto& entry : *entries) {
    const std::string text = platform::utf8_lossy(entry.name);
    // The first byte is checked on the lossy text, but the raw name is kept so the path is rebuilt
    // byte for byte.
    if (text.empty() || text.front() < '0' || text.front() > '9') continue;
    if (entry.type == fs::file_type::directory) names.push_back(entry.name);
  }
  std::ranges::sort(names);
  return names;
}

bool valid_id(std::string_view id) {
  // Only letters, digits, '-' and '_' pass, so an id holds no '/' or '.' and reports / id always
  // names a direct child of reports.
  return !id.empty() && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

}  // namespace

fs::path reports_dir() { return core::data_root() / "reports"; }

std::expected<fs::path, std::string> create(const fs::path& reports, std::string_view name) {
  if (auto made = platform::create_dirs(reports); !made) {
    return std::unexpected(platform::Error::at(reports, made.error()).text);
  }
  fs::path candidate = reports / name;
  // Counting starts at 2: with "run" and "run-2" taken, the loop settles on "run-3".
  for (std::uint64_t counter = 2; anything_at(candidate); ++counter) {
    candidate = reports / fmt::format("{}-{}", name, counter);
  }
  for (const char* sub : {"surf", "shaders", "shots"}) {
    if (auto made = platform::create_dirs(candidate / sub); !made) {
      return std::unexpected(platform::Error::at(candidate, made.error()).text);
    }
  }
  return candidate;
}

std::vector<fs::path> list(const fs::path& reports, std::size_t limit) {
  std::vector<fs::path> folders;
  auto names = report_names(reports);
  // Walking the ascending names backwards yields newest first and stops at limit; a limit of 0
  // gives an empty list.
  for (auto it = names.rbegin(); it != names.rend() && folders.size() < limit; ++it) folders.push_back(reports / *it);
  return folders;
}

std::optional<fs::path> latest(const fs::path& reports) {
  auto names = report_names(reports);
  if (names.empty()) return std::nullopt;
  return reports / names.back();
}

std::expected<fs::path, std::string> by_id(const fs::path& reports, std::string_view id) {
  if (valid_id(id) && real_folder_at(reports / id)) return reports / id;
  return std::unexpected("no report " + core::quoted(id));
}

std::vector<fs::path> files(const fs::path& report) {
  std::vector<fs::path> found;
  std::vector<fs::path> to_visit{report};
  // Depth-first with an explicit stack; the visiting order does not matter because the result is
  // sorted at the end.
  while (!to_visit.empty()) {
    const fs::path folder = std::move(to_visit.back());
    to_visit.pop_back();
    // A folder replaced by a link since it was listed is not followed either.
    auto entries = platform::list_folder(folder, platform::AtLink::refuse);
    if (!entries) continue;
    for (const auto& entry : *entries) {
      // Entries of any other type, links included, are neither listed nor visited.
      if (entry.type == fs::file_type::directory) to_visit.push_back(folder / entry.name);
      if (entry.type == fs::file_type::regular) found.push_back(folder / entry.name);
    }
  }
  std::ranges::sort(found);
  return found;
}

fs::path zip_path(const fs::path& report) {
  return report.parent_path() / ("quorvane2-report-" + platform::path_text(report.filename()) + ".zip");
}

std::optional<Current> current_report(core::AppState& state) {
  if (auto session = state.session.get()) return Current{session->report_dir, session->live};
  if (auto newest = latest(reports_dir())) return Current{*newest, false};
  return std::nullopt;
}

std::expected<Current, std::string> report_dir(core::AppState& state, const std::optional<std::string>& id) {
  const auto current = current_report(state);
  if (!id) {
    if (!current) return std::unexpected("no report yet: start the game in debug mode first");
    return *current;
  }
  auto found = by_id(reports_dir(), *id);
  if (!found) return std::unexpected(found.error());
  // A folder named by id is live only when it is the live session's folder.
  const bool live = current && current->live && current->dir == *found;
  return Current{*found, live};
}

}  // namespace report
