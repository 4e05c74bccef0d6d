/*
 * Builds the summary of one report folder from its files. The event log's text is split into lines
 * and tab-separated fields and reduced to duration, exit and stop flag, and captures.txt is
 * counted. The tree from files() gives total size and the counts of surfaces and shaders. A source
 * that cannot be read leaves its field at the default, and to_json turns the result into the
 * object the page reads.
 */
#include "report/info.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/regular_file.h"
#include "platform/utf8.h"
#include "report/events.h"
#include "report/folders.h"
#include "report/numbers.h"

namespace report {
namespace {

namespace fs = std::filesystem;

// Text files of a report grow by a line at a time; anything larger is not ours.
constexpr std::uint64_t text_file_max_bytes = 64 * 1024 * 1024;

/// The file as UTF-8 text; nothing when it is not a readable regular file of text.
std::optional<std::string> read_text(const fs::path& path) {
  auto bytes = platform::read_regular_file(path, text_file_max_bytes);
  // Anything the reader refuses, or that is not valid UTF-8, is treated as absent.
  if (!bytes || !platform::is_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

/// The text's lines split at LF, a CR before the LF removed.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final line without LF is kept and a trailing LF adds no empty line: "a\r\nb\n" gives "a" and
  // "b".
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    // Every TAB splits, so empty fields survive: "x\t\ty" gives "x", "" and "y", and an empty line
    // gives one empty field.
    const auto tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

bool exists_at(const fs::path& path) {
  struct stat facts {};
  return ::stat(path.c_str(), &facts) == 0;
}

}  // namespace

EventSummary summarize_events(std::string_view text) {
  EventSummary summary;
  std::optional<std::uint64_t> start;
  std::uint64_t last = 0;
  for (std::string_view line : lines_of(text)) {
    if (line.starts_with('#')) continue;
    const auto fields = fields_of(line);
    // Lines without a numeric second field are skipped entirely and do not move the end time.
    if (fields.size() < 2) continue;
    const auto ms = parse_u64(fields[1]);
    if (!ms) continue;
    if (fields.size() >= 4) {
      if (fields[3] == "stop") summary.stopped = true;
      // The latest exit line wins; one with no fifth field clears an earlier exit text, and fields
      // after the fifth are ignored.
      if (fields[3] == "exit") summary.exit = fields.size() == 4 ? std::nullopt : std::optional<std::string>(fields[4]);
      if (fields[3] == "start") start = *ms;
    }
    // The end time is the last valid line's, not the largest: a start at 1000, then lines at 3500
    // and 2000, give 1.0 seconds.
    last = *ms;
  }
  // A last time before the start gives 0 rather than wrapping; without a start line the duration
  // stays empty.
  if (start) summary.duration = static_cast<double>(last > *start ? last - *start : 0) / 1000.0;
  return summary;
}

platform::Json to_json(const Info& info) {
  using platform::Json;
  Json json = Json::object();
  json["dir"] = info.dir;
  json["id"] = info.id;
  json["live"] = info.live;
  json["debug"] = info.debug;
  json["captures"] = info.captures;
  json["pending"] = info.pending;
  json["surfaces"] = info.surfaces;
  json["shaders"] = info.shaders;
  json["bytes"] = info.bytes;
  json["logBytes"] = info.log_bytes;
  json["duration"] = info.duration ? Json(*info.duration) : Json(nullptr);
  json["exit"] = info.exit ? Json(*info.exit) : Json(nullptr);
  json["stopped"] = info.stopped;
  json["crashReport"] = info.crash_report;
  json["zip"] = info.zip ? Json(*info.zip) : Json(nullptr);
  json["zipBytes"] = info.zip_bytes;
  json["triage"] = info.triage ? to_json(*info.triage) : platform::Json(nullptr);
  return json;
}

std::uint32_t count_captures(const fs::path& report) {
  const auto text = read_text(report / "captures.txt");
  if (!text) return 0;
  return static_cast<std::uint32_t>(
      std::ranges::count_if(lines_of(*text), [](std::string_view line) { return line.starts_with("capture "); }));
}

Info info(const fs::path& report, bool live) {
  Info info;
  info.dir = platform::path_text(report);
  info.id = platform::path_text(report.filename());
  info.live = live;

  struct stat facts {};
  const fs::path archive = zip_path(report);
  // The archive is looked up beside the folder, not inside it, so its size is not counted in bytes
  // below.
  if (::stat(archive.c_str(), &facts) == 0) {
    info.zip = platform::path_text(archive);
    info.zip_bytes = static_cast<std::uint64_t>(facts.st_size);
  }
  if (const auto events = read_text(report / "events.tsv")) {
    info.debug = true;
    auto summary = summarize_events(*events);
    info.duration = summary.duration;
    info.exit = std::move(summary.exit);
    info.stopped = summary.stopped;
  }
  info.captures = count_captures(report);
  info.pending = exists_at(report / ".dump-now");

  for (const fs::path& file : files(report)) {
    // Only the immediate parent's name is checked, so a surf or shaders folder at any depth
    // counts.
    const std::string parent = file.parent_path().filename().string();
    const std::string text = platform::path_text(file);
    if (parent == "surf" && text.ends_with(".ppm")) ++info.surfaces;
    if (parent == "shaders" && text.ends_with("_ps.hlsl")) ++info.shaders;
    if (::stat(file.c_str(), &facts) == 0) info.bytes += static_cast<std::uint64_t>(facts.st_size);
  }
  info.log_bytes = log_bytes(report);
  // crash.ips counts only when stat, which follows links, finds a regular file.
  info.crash_report = ::stat((report / "crash.ips").c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
  info.triage = read_triage(report);
  return info;
}

}  // namespace report
