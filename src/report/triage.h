#pragma once

// The port's triage script over a report's game log, and the result it leaves
// in "triage.json".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.h"

namespace report {

/// One kind of problem the triage found.
struct Issue {
  std::string category;
  std::string severity;
  std::string title;
  std::uint64_t count = 0;
  std::optional<double> first;  // seconds into the session
  std::optional<double> last;

  bool operator==(const Issue&) const = default;
};

/// What "triage.json" says of a report.
struct Triage {
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  std::uint64_t expected = 0;
  std::uint64_t captures = 0;
  bool stale = false;  // the log changed after the triage ran
  std::string md;      // path of "triage.md"
  std::vector<Issue> top;
  /// Errors plus warnings per category, non-zero only, count descending then name.
  std::vector<std::pair<std::string, std::uint64_t>> categories;

  bool operator==(const Triage&) const = default;
};

/// {"errors","warnings","expected","captures","stale","md","top","categories"}
platform::Json to_json(const Triage& triage);

/// The record of a "triage.json" text; nothing when it is not UTF-8 JSON.
/// `stale` and `md` are left empty.
std::optional<Triage> parse_triage(std::string_view text);

/// The report's "triage.json" with `stale` and `md` filled in; nothing when it
/// cannot be read as JSON.
std::optional<Triage> read_triage(const std::filesystem::path& report);

/// Where the triage script may be, in the order tried: QUORVANE2_REPO's
/// checkout, the checkout beside the launcher's sources (`sources`, only
/// outside an application bundle), the resource folder, the install's port.
std::vector<std::filesystem::path> triage_candidates(const std::optional<std::filesystem::path>& resource_dir,
                                                     const std::filesystem::path& sources, bool in_bundle);

/// Runs the port's log_triage.py on the report and waits for it; a message when
/// the script or Python is missing, cannot start or fails.
std::expected<void, std::string> run_triage(const std::optional<std::filesystem::path>& resource_dir,
                                            const std::filesystem::path& report);

}  // namespace report
