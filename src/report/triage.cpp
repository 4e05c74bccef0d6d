/*
 * Finds and runs the port's triage script under Python, then reads the JSON summary it writes into
 * a Triage record and converts that record back into JSON for the page. run_triage tries
 * triage_candidates in order, takes the first existing file, and runs it on the report folder with
 * a deadline, keeping only the tail of standard error. read_triage reads "triage.json" with a size
 * cap. parse_triage is lenient: only invalid UTF-8 or unparsable JSON is rejected, and missing or
 * wrongly typed members become 0, "" or nothing. read_triage then adds `stale`, from the two
 * files' modification times, and the path of "triage.md".
 */
#include "report/triage.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "core/settings.h"
#include "game_install/install.h"
#include "platform/bundle.h"
#include "platform/file_time.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"
#include "tools/deadlines.h"
#include "tools/tools.h"

namespace report {
namespace {

namespace fs = std::filesystem;
using platform::Json;

// The script writes a summary, not the log itself.
constexpr std::uint64_t triage_json_max_bytes = 64 * 1024 * 1024;

constexpr std::string_view script_in_port = "tools/log_triage.py";

// Of the script's standard error only the last line is used: its last MiB is kept.
constexpr std::size_t script_error_max_bytes = 1024 * 1024;

// The failure line is the message the page shows: a longer one is cut.
constexpr std::size_t failure_line_max_bytes = 4 * 1024;

// Returns a static null value for non-objects and missing keys, so nested lookups such as
// member(member(root, "summary"), "errors") need no checks.
const Json& member(const Json& object, std::string_view key) {
  static const Json null_value;
  if (!object.is_object()) return null_value;
  auto found = object.find(key);
  return found == object.end() ? null_value : *found;
}

// Only unsigned integers count; negative numbers, fractions, strings and null all read as 0.
std::uint64_t count_of(const Json& value) { return value.is_number_unsigned() ? value.get<std::uint64_t>() : 0; }

std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// Any JSON number, integer or not, becomes a double; anything else is nothing, which
// optional_number writes back as null.
std::optional<double> number_of(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

Json optional_number(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

// Compares seconds first, then nanoseconds; equal times are not earlier, so a triage written in
// the same instant as the log is not stale.
bool earlier(const platform::FileTime& a, const platform::FileTime& b) {
  return a.secs != b.secs ? a.secs < b.secs : a.nanos < b.nanos;
}

bool stale(const fs::path& report) {
  auto log = platform::file_facts(report / "game.log");
  auto triage = platform::file_facts(report / "triage.json");
  // False when either file's facts are missing, so an absent log or triage file is never reported
  // as stale.
  return log && triage && earlier(triage->modified, log->modified);
}

/// The last line of the script's error output, or "failed".
std::string failure_line(std::string_view err) {
  // Bytes that are not valid UTF-8 are replaced first, so the cut and the message stay valid text.
  const std::string text = platform::utf8_lossy(err);
  std::string_view trimmed = platform::trim(text);
  if (trimmed.empty()) return "log_triage.py: failed";
  // Takes the text after the last newline, or the whole text when there is none:
  // "Traceback...\nValueError: x\n" trims to end at "ValueError: x", and that line is the result.
  std::string_view line = trimmed.substr(trimmed.rfind('\n') == std::string_view::npos ? 0 : trimmed.rfind('\n') + 1);
  // A CRLF line ending would otherwise leave "\r" in the message shown.
  if (line.ends_with('\r')) line.remove_suffix(1);
  return "log_triage.py: " + platform::utf8_shortened(line, failure_line_max_bytes);
}

}  // namespace

Json to_json(const Triage& triage) {
  Json top = Json::array();
  for (const Issue& issue : triage.top) {
    Json item = Json::object();
    item["category"] = issue.category;
    item["severity"] = issue.severity;
    item["title"] = issue.title;
    item["count"] = issue.count;
    item["first"] = optional_number(issue.first);
    item["last"] = optional_number(issue.last);
    top.push_back(std::move(item));
  }
  Json categories = Json::array();
  // Categories are written as [name, count] pairs in an array, so the list keeps the order
  // parse_triage sorted it into.
  for (const auto& [name, count] : triage.categories) categories.push_back(Json::array({name, count}));

  Json json = Json::object();
  json["errors"] = triage.errors;
  json["warnings"] = triage.warnings;
  json["expected"] = triage.expected;
  json["captures"] = triage.captures;
  json["stale"] = triage.stale;
  json["md"] = triage.md;
  json["top"] = std::move(top);
  json["categories"] = std::move(categories);
  return json;
}

std::optional<Triage> parse_triage(std::string_view text) {
  if (!platform::is_utf8(text)) return std::nullopt;
  // Parsing without exceptions yields a discarded value on malformed text instead of throwing.
  const Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded()) return std::nullopt;

  Triage triage;
  // A missing summary reads as null, so all four counts become 0.
  const Json& summary = member(root, "summary");
  triage.errors = count_of(member(summary, "errors"));
  triage.warnings = count_of(member(summary, "warnings"));
  triage.expected = count_of(member(summary, "expected"));
  triage.captures = count_of(member(summary, "captures"));

  // "top" is read from the root, while categories come from inside "summary".
  if (const Json& top = member(root, "top"); top.is_array()) {
    for (const Json& item : top) {
      triage.top.push_back({text_of(member(item, "category")), text_of(member(item, "severity")),
                            text_of(member(item, "title")), count_of(member(item, "count")),
                            number_of(member(item, "first")), number_of(member(item, "last"))});
    }
  }
  if (const Json& categories = member(summary, "categories"); categories.is_object()) {
    for (const auto& [name, value] : categories.items()) {
      // Counts of a triage file stay far below 2^63, so the sum cannot wrap in practice; saturate anyway.
      const std::uint64_t errors = count_of(member(value, "errors"));
      const std::uint64_t warnings = count_of(member(value, "warnings"));
      // The sum saturates: errors = UINT64_MAX - 1 with warnings = 5 gives UINT64_MAX instead of
      // wrapping to 3.
      const std::uint64_t total = errors > UINT64_MAX - warnings ? UINT64_MAX : errors + warnings;
      // Categories with no errors and no warnings are dropped.
      if (total != 0) triage.categories.emplace_back(name, total);
    }
    // Count descending, then name ascending: ("b",3), ("a",3), ("c",5) sorts to c, a, b.
    std::ranges::sort(triage.categories, [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
  }
  return triage;
}

std::optional<Triage> read_triage(const fs::path& report) {
  // A missing, irregular or oversized file gives nothing, just like unparsable text.
  auto bytes = platform::read_regular_file(report / "triage.json", triage_json_max_bytes);
  if (!bytes) return std::nullopt;
  auto triage = parse_triage(*bytes);
  if (!triage) return std::nullopt;
  // These two fields are filled only here; parse_triage leaves them at their defaults. The md path
  // is set whether or not "triage.md" exists.
  triage->stale = stale(report);
  triage->md = platform::path_text(report / "triage.md");
  return triage;
}

std::vector<fs::path> triage_candidates(const std::optional<fs::path>& resource_dir, const fs::path& sources,
                                        bool in_bundle) {
  std::vector<fs::path> candidates;
  // When the environment variable is set, its checkout is tried before anything else.
  if (const char* repo = std::getenv("QUORVANE2_REPO")) {
    candidates.push_back(fs::path(repo) / "quorvane2-lle" / script_in_port);
  }
  // A shipped launcher must not run whatever sits at the build machine's path.
  if (!sources.empty() && !in_bundle) {
    // This path is relative to `sources` and is resolved against it, not against the current
    // folder.
    candidates.push_back(sources / "../../quorvane2-lle" / script_in_port);
  }
  if (resource_dir) candidates.push_back(*resource_dir / "port/quorvane2-lle" / script_in_port);
  // Loads the settings file on every call; when no install resolves, the install's port simply
  // adds no candidate.
  if (auto install = game_install::resolve_install(core::load_settings_file().install_dir)) {
    candidates.push_back(fs::path(install->port_dir) / script_in_port);
  }
  return candidates;
}

std::expected<void, std::string> run_triage(const std::optional<fs::path>& resource_dir, const fs::path& report) {
  std::optional<fs::path> script;
  const bool in_bundle = platform::app_bundle().has_value();
  // The first candidate that is a regular file wins, even if a later one would also exist. Its
  // canonical form resolves "../.." and links; if canonicalising fails, the path is used as found.
  for (const fs::path& candidate : triage_candidates(resource_dir, Q2_LAUNCHER_SOURCES, in_bundle)) {
    if (!platform::is_file(candidate)) continue;
    std::error_code ec;
    auto canonical = fs::canonical(candidate, ec);
    script = ec ? candidate : canonical;
    break;
  }
  if (!script) return std::unexpected(std::string("log_triage.py not found (rebuild or update the app)"));
  auto python = tools::find_python();
  if (!python) return std::unexpected(std::string("no Python 3 found (Advanced > Install lists what is missing)"));

  // Python's -I flag runs in isolated mode, ignoring PYTHON* environment variables and the user's
  // site-packages.
  platform::Command command(python->string(),
                            {"-I", platform::path_operand(*script), platform::path_operand(report), "--quiet"});
  // The script's PATH is replaced with the launcher's tool path, not inherited.
  command.set_env("PATH", tools::tool_path());
  // Its standard output is not used; of standard error only the last line is.
  command.out = platform::Output::discard();
  command.err = platform::Output::pipe();
  // A group of its own, so that a hung triage is ended with whatever it started.
  command.new_process_group = true;
  const auto deadline = tools::script_deadlines().triage;
  // keep_tail keeps the last MiB of standard error, which holds the final line that failure_line
  // reads.
  auto ran = platform::run_capture(std::move(command), script_error_max_bytes,
                                   {.past_bound = platform::PastBound::keep_tail, .deadline = deadline});
  // The process could not be run at all; the message names the resolved script path.
  if (!ran) return std::unexpected(platform::path_text(*script) + ": " + ran.error().text);
  // The message states the deadline's count: a deadline of 60 gives "no answer in 60 s".
  if (ran->timed_out) return std::unexpected(fmt::format("log_triage.py: no answer in {} s", deadline.count()));
  // Exit code 0 is success; any other code becomes the last line of standard error.
  if (ran->code == 0) return {};
  return std::unexpected(failure_line(ran->err));
}

}  // namespace report
