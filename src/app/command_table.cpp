/*
 * Assembles every command the page can call: the core rows for settings, URLs, revealing paths and
 * play requests, followed by each module's rows appended in a fixed order. Each row pairs a name
 * and where it runs with a function of the arguments and the App. The table is built once, on
 * first use, and handed out by reference.
 */
#include "app/command_table.h"

#include <utility>

#include "core/app_state.h"
#include "core/open.h"
#include "core/settings.h"
#include "platform/try.h"
#include "app/startup.h"

// Module command lists: one include each (see build_table below).
#include "app_icon/commands.h"
#include "game/commands.h"
#include "input_map/commands.h"
#include "mods/commands.h"
#include "outputs/commands.h"
#include "play_shortcut/commands.h"
#include "app/status.h"
#include "prepare/commands.h"
#include "report/commands.h"
#include "saves/commands.h"
#include "steam/commands.h"
#include "trophies/commands.h"
#include "update/commands.h"

namespace app {

using core::App;
using core::Args;
using core::Command;
using core::Result;
using core::Runs;
namespace {

std::vector<Command> core_commands() {
  return {
      {"get_settings", Runs::main, [](const Args&, App&) -> Result { return core::to_json(core::get_settings()); }},
      {"save_settings", Runs::main,
       [](const Args& args, App& app) -> Result {
         Q2_TRY(auto settings, args.settings("settings"));
         return core::none(core::save_settings(app, settings));
       }},
      {"open_url", Runs::main,
       [](const Args& args, App& app) -> Result {
         Q2_TRY(auto url, args.text("url"));
         return core::none(core::open_url(app.runtime, url));
       }},
      {"reveal", Runs::main,
       [](const Args& args, App& app) -> Result {
         Q2_TRY(auto path, args.path("path"));
         return core::none(core::reveal(app.runtime, path));
       }},
      {"take_play_request", Runs::main, [](const Args&, App& app) -> Result { return take_play_request(app.state); }},
  };
}

void append(std::vector<Command>& table, std::vector<Command> rows) {
  // Rows are moved into the table, and the module's vector is dropped afterwards.
  for (auto& row : rows) table.push_back(std::move(row));
}

std::vector<Command> build_table() {
  // Core rows come first, then the modules in the order they are appended below; a lookup that
  // takes the first row with a name, as bench::command does, finds the earlier row if two share
  // that name.
  std::vector<Command> table = core_commands();
  // ---- Module commands: each module appends its rows here, one line each,
  // ---- e.g. `append(table, saves::commands());` (with its include above).
  append(table, app_icon::commands());
  append(table, play_shortcut::commands());
  append(table, status_commands());
  append(table, prepare::commands());
  append(table, saves::commands());
  append(table, steam::commands());
  append(table, game::commands());
  append(table, input_map::commands());
  append(table, mods::commands());
  append(table, outputs::commands());
  append(table, report::commands());
  append(table, trophies::commands());
  append(table, update::commands());
  return table;
}

}  // namespace

const std::vector<Command>& command_table() {
  // A function-local static: it is built on the first call, and C++ guarantees a single
  // initialisation even across threads.
  static const std::vector<Command> table = build_table();
  return table;
}

}  // namespace app
