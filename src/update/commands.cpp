/*
 * Registers the three update commands with the router, each with where it runs: the check on the
 * task pool, the install as its own task and the restart on the main thread. Each lambda unwraps
 * its arguments and turns the body's result into JSON or an empty result.
 */
#include "update/commands.h"

#include <chrono>

#include "platform/try.h"
#include "update/check.h"
#include "update/install.h"

namespace update {

using core::Args;
using core::Result;
using core::Runs;

std::vector<core::Command> commands() {
  return {
      {"check_updates", Runs::task_pool,
       [](const Args& args, core::App& app) -> Result {
         Q2_TRY(auto online, args.boolean("online"));
         return to_json(check_updates(app, online, fetch_latest));
       }},
      {"install_update", Runs::task,
       [](const Args&, core::App& app) -> Result {
         Q2_TRY(auto version, install_update(app, {[] { return std::chrono::steady_clock::now(); }, &blocker}));
         return platform::Json(version);
       }},
      {"restart_app", Runs::main, [](const Args&, core::App& app) -> Result { return core::none(restart_app(app)); }},
  };
}

}  // namespace update
