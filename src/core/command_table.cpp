/*
 * Builds, once, the table the router searches by name: the core's own rows from core_commands,
 * then each module's rows appended by build_table in a fixed order. command_table keeps the result
 * in a function-local static, built on first call and read-only afterwards.
 */
#include "core/command_table.h"

#include <utility>

#include "core/app_state.h"
#include "core/open.h"
#include "core/settings.h"
#include "core/startup.h"

// Module command lists: one include each (see build_table below).
#include "app_icon/commands.h"
#include "play_shortcut/commands.h"
#include "core/status.h"
#include "prepare/commands.h"
#include "saves/commands.h"

namespace core {
namespace {

// Every core row runs on the main thread, and each body decodes its arguments first and answers
// the decoder's error unchanged.
std::vector<Command> core_commands() {
  return {
      {"get_settings", Runs::main, [](const Args&, App&) -> Result { return to_json(get_settings()); }},
      {"save_settings", Runs::main,
       [](const Args& args, App& app) -> Result {
         auto settings = args.settings("settings");
         if (!settings) return std::unexpected(settings.error());
         return none(save_settings(app, *settings));
       }},
      {"open_url", Runs::main,
       [](const Args& args, App&) -> Result {
         auto url = args.text("url");
         if (!url) return std::unexpected(url.error());
         return none(open_url(*url));
       }},
      {"reveal", Runs::main,
       [](const Args& args, App&) -> Result {
         auto path = args.text("path");
         if (!path) return std::unexpected(path.error());
         return none(reveal(*path));
       }},
      {"take_play_request", Runs::main, [](const Args&, App& app) -> Result { return take_play_request(app.state); }},
  };
}

// Moves each row in instead of copying its std::function body, keeping the order the module gave.
void append(std::vector<Command>& table, std::vector<Command> rows) {
  for (auto& row : rows) table.push_back(std::move(row));
}

std::vector<Command> build_table() {
  std::vector<Command> table = core_commands();
  // ---- Module commands: each module appends its rows here, one line each,
  // ---- e.g. `append(table, saves::commands());` (with its include above).
  append(table, app_icon::commands());
  // Order matters for a repeated name: route takes the first row that matches, so an earlier row
  // shadows a later one of the same name.
  append(table, play_shortcut::commands());
  append(table, status_commands());
  append(table, prepare::commands());
  append(table, saves::commands());
  return table;
}

}  // namespace

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = build_table();
  return table;
}

}  // namespace core
