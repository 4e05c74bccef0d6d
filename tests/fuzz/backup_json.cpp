// "backup.json" of a save backup.

#include "fuzz_target.h"
#include "saves/backup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Any refused input must still carry error text, so a refusal without a message aborts; accepted
  // input goes on to the round-trip check.
  const auto meta = saves::parse_backup_json(fuzz::bytes(data, size));
  if (!meta) {
    fuzz::require(!meta.error().empty(), "a refused record has a message");
    return 0;
  }
  // The accepted record is written back out and parsed again; equality holds only if every field
  // the parser keeps is also written by backup_json_text.
  const auto again = saves::parse_backup_json(saves::backup_json_text(*meta));
  fuzz::require(again.has_value() && *again == *meta, "the written record reads back equal");
  return 0;
}

std::vector<std::string> fuzz_seeds() {
  saves::BackupMeta meta;
  meta.id = "20261213-031500-port-manual";
  meta.created = 1'797'131'700;
  meta.reason = "manual";
  meta.slots = {"QZRV41729DATA", "QZRV41729DATA01"};
  meta.trophies = true;
  meta.size = 123'456;
  meta.labels = {{"QZRV41729DATA", "Chapter 3"}};
  // Seeds: a fully filled record, a default record, and a body whose id is a number rather than a
  // string.
  return {saves::backup_json_text(meta), saves::backup_json_text({}), R"({"id": 1})"};
}
