#pragma once

// The summary of one report folder that the report commands answer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "report/triage.h"

namespace report {

/// What the page shows of one report folder.
struct Info {
  std::string dir;
  std::string id;
  bool live = false;   // the live session's folder
  bool debug = false;  // "events.tsv" could be read as text
  std::uint32_t captures = 0;
  bool pending = false;  // a capture trigger waits for the game
  std::uint32_t surfaces = 0;
  std::uint32_t shaders = 0;
  std::uint64_t bytes = 0;
  std::uint64_t log_bytes = 0;
  std::optional<double> duration;  // seconds from the last start to the last event
  std::optional<std::string> exit;
  bool stopped = false;
  bool crash_report = false;
  std::optional<std::string> zip;
  std::uint64_t zip_bytes = 0;
  std::optional<Triage> triage;
};

/// What the event log "events.tsv" says of a session.
struct EventSummary {
  std::optional<double> duration;  // seconds from the last start to the last event
  std::optional<std::string> exit;
  bool stopped = false;

  bool operator==(const EventSummary&) const = default;
};

/// The summary of an event log's text.
EventSummary summarize_events(std::string_view text);

/// {"dir","id","live","debug","captures","pending","surfaces","shaders","bytes","logBytes",
///  "duration","exit","stopped","crashReport","zip","zipBytes","triage"}.
platform::Json to_json(const Info& info);

/// The summary of the folder; whatever cannot be read takes its empty value.
Info info(const std::filesystem::path& report, bool live);

/// The lines of "captures.txt" that begin with "capture "; 0 when it cannot be read as text.
std::uint32_t count_captures(const std::filesystem::path& report);

}  // namespace report
