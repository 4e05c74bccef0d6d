// ZIP archives imported as saves.

#include "fuzz_target.h"
#include "zipfile/zipfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto entries = zipfile::parse(fuzz::bytes(data, size), zipfile::save_import_limits, "fuzz.zip");
  if (!entries) {
    fuzz::require(!entries.error().empty(), "a refused archive has a message");
    return 0;
  }
  std::uint64_t total = 0;
  for (const auto& entry : *entries) {
    fuzz::require(entry.data.size() <= zipfile::save_import_limits.file_bytes, "a member within its limit");
    total += entry.data.size();
  }
  fuzz::require(total <= zipfile::save_import_limits.total_bytes, "members within the total limit");
  const auto written = zipfile::build(*entries);
  if (!written) return 0;
  const auto again = zipfile::parse(*written, zipfile::save_import_limits, "fuzz.zip");
  fuzz::require(again.has_value() && *again == *entries, "a written archive reads back equal");
  return 0;
}

std::vector<std::string> fuzz_seeds() {
  const std::vector<zipfile::Entry> saves = {
      {"quorvane2-saves.json", R"({"format": 1, "slots": ["QZRV41729-AUTO"]})", 1'700'000'000},
      {"QZRV41729-AUTO/PARAM.SFO", "TITLE=quORVANE 2\nSUB_TITLE=Auto\n", 1'700'000'002},
      {"QZRV41729-AUTO/DATA/STATE.BIN", std::string(300, 'a') + std::string(100, '\0'), 1'700'000'004},
  };
  std::vector<std::string> seeds;
  for (const auto& entries : {saves, std::vector<zipfile::Entry>{}}) {
    if (auto bytes = zipfile::build(entries)) seeds.push_back(*bytes);
  }
  return seeds;
}
