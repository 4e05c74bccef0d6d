/*
 * Builds the saves screen's JSON reply from the settings as they are now. It lists the emulator
 * users, the slots on both sides sharing one icon budget, and the backups. It also adds the three
 * folders as text and whether the game or the emulator is running.
 */
#include "saves/overview.h"

#include "core/programs.h"
#include "core/settings.h"
#include "platform/utf8.h"
#include "saves/backup.h"
#include "saves/guard.h"
#include "saves/slots.h"

namespace saves {
namespace {

// Each item goes through the to_json overload found for T, and the vector's order is kept.
template <class T>
platform::Json json_list(const std::vector<T>& items) {
  platform::Json list = platform::Json::array();
  for (const T& item : items) list.push_back(to_json(item));
  return list;
}

bool game_running(core::AppState& state) {
  // Only a glance at the stored id: pgrep is asked after the lock is released.
  if (state.game_pid.get().has_value()) return true;
  return core::game_process_running();
}

}  // namespace

platform::Json saves_overview(core::AppState& state) {
  const Locations locations = save_locations(core::load_settings_file());
  platform::Json users = platform::Json::array();
  for (const std::string& user : rpcs3_users(locations)) users.push_back(user);

  platform::Json overview = platform::Json::object();
  // One budget for every icon of the reply, the port's slots first.
  IconBudget icons;
  // The port side is listed under the fixed port_user name, and it draws on the shared budget
  // before the emulator side does.
  overview["port"] = json_list(slots_in(locations.port_savedata(), Side::port, port_user, icons));
  overview["rpcs3"] = json_list(list_slots(locations, Side::rpcs3, icons));
  overview["rpcs3Users"] = std::move(users);
  overview["backups"] = json_list(list_backups(locations));
  overview["portDir"] = platform::path_text(locations.port_savedata());
  overview["rpcs3Dir"] = platform::path_text(locations.rpcs3_homes);
  overview["backupsDir"] = platform::path_text(locations.backups);
  overview["gameRunning"] = game_running(state);
  // The emulator process is looked for under both spellings of its name.
  overview["rpcs3Running"] = core::process_running("rpcs3") || core::process_running("RPCS3");
  return overview;
}

}  // namespace saves
