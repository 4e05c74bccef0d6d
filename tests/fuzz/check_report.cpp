// The build script's check report.

#include "fuzz_target.h"
#include "prepare/prereqs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto checks = prepare::parse_check_report(fuzz::bytes(data, size));
  // Only refusals are checked, each needing a non-empty message; accepted reports are not
  // inspected further.
  if (!checks) fuzz::require(!checks.error().empty(), "a refused report has a message");
  return 0;
}

std::vector<std::string> fuzz_seeds() {
  // Seeds: a report with two checks plus an extra version field, and an empty check list followed
  // by trailing text.
  return {
      R"({"checks": [{"level": "ok", "name": "python", "message": "Python 3.11"},)"
      R"( {"level": "error", "name": "disk", "message": "20 GB needed"}], "version": 2})",
      R"({"checks": []} trailing)",
  };
}
