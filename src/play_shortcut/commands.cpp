/*
 * Registers the one page command, run as a task, that writes the Desktop play shortcut and answers
 * its path as JSON.
 */
#include "play_shortcut/commands.h"

#include "play_shortcut/shortcut.h"
#include "platform/try.h"

namespace play_shortcut {

std::vector<core::Command> commands() {
  return {
      {"create_play_shortcut", core::Runs::task,
       [](const core::Args&, core::App& app) -> core::Result {
         Q2_TRY(auto path, create_play_shortcut(app));
         return platform::Json(path);
       }},
  };
}

}  // namespace play_shortcut
