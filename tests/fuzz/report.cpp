// A debug report's "events.tsv" summary and its "triage.json".

#include "fuzz_target.h"
#include "platform/utf8.h"
#include "report/info.h"
#include "report/triage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::bytes(data, size);
  // Only text that is valid UTF-8 reaches the event summary; the triage parse below runs on every
  // input.
  if (platform::is_utf8(text)) {
    const auto events = report::summarize_events(text);
    // An absent duration passes; a present one must be zero or more.
    fuzz::require(!events.duration || *events.duration >= 0.0, "a duration is never negative");
    // The exit detail may hold neither a tab nor a line feed, the separators of the event lines.
    fuzz::require(!events.exit || events.exit->find_first_of("\t\n") == std::string::npos,
                  "an exit detail is one field of one line");
  }

  const auto triage = report::parse_triage(text);
  if (!triage) return 0;
  // Each category needs a nonzero count. Each one after the first is compared with the one before
  // it: higher counts first, and equal counts by name ascending, so {"gpu",2} followed by
  // {"audio",2} fails.
  for (std::size_t i = 0; i < triage->categories.size(); ++i) {
    const auto& [name, count] = triage->categories[i];
    fuzz::require(count != 0, "a listed category has errors or warnings");
    if (i == 0) continue;
    const auto& [before_name, before_count] = triage->categories[i - 1];
    fuzz::require(before_count > count || (before_count == count && before_name < name),
                  "categories by count descending, then name");
  }
  const auto json = report::to_json(*triage);
  // The record must have exactly eight top-level members, and its "top" array as many items as the
  // parsed list.
  fuzz::require(json.size() == 8 && json["top"].size() == triage->top.size(), "the record keeps every issue");
  fuzz::require(!json.dump().empty(), "the record writes as JSON");
  return 0;
}

// Seeds: an event log with a CRLF line and a "+"-signed time, a triage record with a zero-count
// category and a string among its top issues, a bare array, and a record with a count of 3.0, a
// negative count and an object for "top".
std::vector<std::string> fuzz_seeds() {
  return {
      "# utc\tunix_ms\tlog_bytes\tevent\tdetail\n"
      "2025-03-01 14:26:07\t1740839167000\t0\tstart\t\n"
      "2025-03-01 14:26:09\t1740839169000\t512\ttick\t\r\n"
      "2025-03-01 14:26:12\t+1740839172500\t900\texit\tcode=0\n",
      R"({"summary":{"errors":2,"warnings":1,"expected":3,"captures":1,)"
      R"("categories":{"gpu":{"errors":2},"audio":{"warnings":2},"io":{"errors":0}}},)"
      R"("top":[{"category":"gpu","severity":"error","title":"stall","count":4,"first":12,"last":15.5},"x"]})",
      "[]",
      R"({"summary":{"errors":3.0,"warnings":-1},"top":{}})",
  };
}
