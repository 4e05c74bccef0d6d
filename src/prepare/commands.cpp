/*
 * Builds the setup module's command table. Each row pairs a page command name with where it runs,
 * on the main thread or in a task, and a handler that turns the setup function's result into JSON.
 * Both cancel commands answer a JSON null.
 */
#include "prepare/commands.h"

#include "core/shell.h"
#include "platform/try.h"
#include "prepare/detect.h"
#include "prepare/installs.h"
#include "prepare/languages.h"
#include "prepare/prereqs.h"
#include "prepare/rebuild.h"
#include "tools/tools.h"

namespace prepare {

using core::App;
using core::Args;
using core::Result;
using core::Runs;

std::vector<core::Command> commands() {
  return {
      {"detect_rpcs3", Runs::main, [](const Args&, App&) -> Result { return to_json(detect_rpcs3()); }},
      {"game_languages", Runs::task, [](const Args&, App&) -> Result { return to_json(game_languages()); }},
      {"check_prereqs", Runs::task,
       [](const Args&, App& app) -> Result {
         // Checked against the rebuild script found in the shell's resource folder.
         return to_json(prereqs(tools::rebuild_script_in(app.shell.resource_dir())));
       }},
      {"install_clt", Runs::main, [](const Args&, App& app) -> Result { return core::none(install_clt(app.runtime)); }},
      {"install_brew", Runs::main,
       [](const Args& args, App& app) -> Result {
         // A missing or malformed "packages" argument returns its error before anything is
         // installed.
         Q2_TRY(auto packages, args.text_list("packages"));
         return core::none(install_brew(app, packages));
       }},
      {"cancel_setup", Runs::main,
       [](const Args&, App& app) -> Result {
         cancel_setup(app);
         return platform::Json(nullptr);
       }},
      {"start_rebuild", Runs::main,
       [](const Args& args, App& app) -> Result {
         auto request = rebuild_request_from_json(args.raw("req"));
         // A bad "req" payload is reported against that argument, and no rebuild starts.
         if (!request) return std::unexpected(args.error("req", request.error()));
         return core::none(start_rebuild(app, *request));
       }},
      {"cancel_rebuild", Runs::main,
       [](const Args&, App& app) -> Result {
         cancel_rebuild(app);
         return platform::Json(nullptr);
       }},
  };
}

}  // namespace prepare
