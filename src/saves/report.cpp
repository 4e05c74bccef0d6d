/*
 * Serialises a Report as an object whose backup is the BackupMeta's JSON or null and whose slots
 * keep their order.
 */
#include "saves/report.h"

namespace saves {

platform::Json to_json(const Report& report) {
  platform::Json json = platform::Json::object();
  json["backup"] = report.backup ? to_json(*report.backup) : platform::Json(nullptr);
  platform::Json slots = platform::Json::array();
  for (const std::string& slot : report.slots) slots.push_back(slot);
  json["slots"] = std::move(slots);
  return json;
}

}  // namespace saves
