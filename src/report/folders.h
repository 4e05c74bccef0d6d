#pragma once

// The store of report folders in the data folder: making a new one, which
// entries count as reports, the newest-first listing, lookup by id, the files of
// one report and the name of its archive, and which report a page request means.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {
struct AppState;
}

namespace report {

/// data_root() joined with "reports".
std::filesystem::path reports_dir();

/// A new folder `name` (or "name-2", "name-3", ... when taken) in `reports`,
/// holding the empty folders "surf", "shaders" and "shots". Failure "{path}: {system text}".
std::expected<std::filesystem::path, std::string> create(const std::filesystem::path& reports, std::string_view name);

/// Up to `limit` report folders, newest first; empty when the folder cannot be read.
std::vector<std::filesystem::path> list(const std::filesystem::path& reports, std::size_t limit);

/// The newest report folder, if any.
std::optional<std::filesystem::path> latest(const std::filesystem::path& reports);

/// The folder of the report `id`, or "no report {quoted id}".
std::expected<std::filesystem::path, std::string> by_id(const std::filesystem::path& reports, std::string_view id);

/// Every regular file below the report at any depth, sorted. Links are neither
/// listed nor followed, the report folder itself included.
std::vector<std::filesystem::path> files(const std::filesystem::path& report);

/// "quorvane2-report-{id}.zip" beside the report folder.
std::filesystem::path zip_path(const std::filesystem::path& report);

/// A report folder and whether it is the live session's.
struct Current {
  std::filesystem::path dir;
  bool live = false;
};

/// The session's folder with its live flag, else the newest report on disk (not live).
std::optional<Current> current_report(core::AppState& state);

/// The report a page request names by `id`, or the current one without an id.
std::expected<Current, std::string> report_dir(core::AppState& state, const std::optional<std::string>& id);

}  // namespace report
