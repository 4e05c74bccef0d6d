// ZIP archives imported as saves: the reader with the import's limits, and the
// slots the import takes from an archive, whose first member is
// "quorvane2-saves.json" when the launcher exported it.

#include "fuzz_target.h"
#include "saves/archive.h"
#include "saves/slots.h"
#include "sfo/sfo.h"
#include "zipfile/zipfile.h"

namespace {

// The files of each slot as the import writes them: "slot/path" and the bytes.
std::vector<std::pair<std::string, std::string>> planned_files(const saves::ArchiveSlots& slots) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [slot, members] : slots) {
    fuzz::require(saves::valid_slot(slot), "a slot has a slot's name");
    bool has_param = false;
    for (const auto& [path, member] : members) {
      fuzz::require(!path.empty(), "a file has a path below its slot");
      std::string name = slot;
      for (const auto& part : path) {
        fuzz::require(sfo::safe_component(part), "each part of a path is safe");
        name += "/" + part;
      }
      has_param = has_param || (path.size() == 1 && path.front() == "PARAM.SFO");
      files.emplace_back(std::move(name), member->data);
    }
    fuzz::require(has_param, "a slot holds its PARAM.SFO");
  }
  return files;
}

// The import's slots survive an export of them: the description file first,
// then each file as "slot/path".
void check_import(const std::vector<zipfile::Entry>& entries) {
  const auto files = planned_files(saves::archive_slots(entries));
  std::vector<std::string> names;
  std::vector<zipfile::Entry> exported;
  for (const auto& [name, data] : files) {
    if (names.empty() || !name.starts_with(names.back() + "/")) names.push_back(name.substr(0, name.find('/')));
    exported.push_back({name, data, 1'700'000'000});
  }
  exported.insert(exported.begin(),
                  {std::string(saves::manifest_name), saves::manifest_text(names, 1'700'000'000), 1'700'000'000});
  const auto written = zipfile::build(exported);
  if (!written) return;
  const auto again = zipfile::parse(*written, zipfile::save_import_limits, "export.zip");
  if (!again) return;  // the export may be over the import's total limit
  fuzz::require(planned_files(saves::archive_slots(*again)) == files, "exported slots import back equal");
}

// A DOS date ends with 2107, but the hours and minutes it is read with are not
// clamped: 2107-12-31 at 31:63:60 is 2108-01-01 08:04. The writer keeps the month,
// day and time of day of such a time and clamps its year to 2107.
std::vector<zipfile::Entry> as_written(std::vector<zipfile::Entry> entries) {
  constexpr std::uint64_t start_of_2108 = 4'354'819'200;
  constexpr std::uint64_t days_of_2107 = 365;
  for (auto& entry : entries) {
    if (entry.time >= start_of_2108) entry.time -= days_of_2107 * 86'400;
  }
  return entries;
}

}  // namespace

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
  check_import(*entries);
  const auto written = zipfile::build(*entries);
  if (!written) return 0;
  const auto again = zipfile::parse(*written, zipfile::save_import_limits, "fuzz.zip");
  fuzz::require(again.has_value() && *again == as_written(*entries), "a written archive reads back equal");
  return 0;
}

std::vector<std::string> fuzz_seeds() {
  const std::vector<zipfile::Entry> saves = {
      {std::string(saves::manifest_name), saves::manifest_text({"QZRV41729-AUTO"}, 1'700'000'000), 1'700'000'000},
      {"QZRV41729-AUTO/PARAM.SFO", "TITLE=quORVANE 2\nSUB_TITLE=Auto\n", 1'700'000'002},
      {"QZRV41729-AUTO/DATA/STATE.BIN", std::string(300, 'a') + std::string(100, '\0'), 1'700'000'004},
  };
  const std::vector<zipfile::Entry> foreign = {
      {"__MACOSX/QZRV41729-AUTO/._PARAM.SFO", "x", 1'700'000'000},
      {"backup/QZRV41729-01/PARAM.SFO", "TITLE=quORVANE 2\n", 1'700'000'000},
      {"backup/QZRV41729-01/../x", "y", 1'700'000'000},
      {"QZRV41729-02/DATA", "no PARAM.SFO", 1'700'000'000},
  };
  std::vector<std::string> seeds;
  for (const auto& entries : {saves, foreign, std::vector<zipfile::Entry>{}}) {
    if (auto bytes = zipfile::build(entries)) seeds.push_back(*bytes);
  }
  return seeds;
}
