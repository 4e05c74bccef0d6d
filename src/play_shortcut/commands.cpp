#include "play_shortcut/commands.h"

#include "play_shortcut/shortcut.h"

namespace play_shortcut {

std::vector<core::Command> commands() {
  return {
      {"create_play_shortcut", core::Runs::task,
       [](const core::Args&, core::App& app) -> core::Result {
         auto path = create_play_shortcut(app);
         if (!path) return std::unexpected(path.error());
         return platform::Json(*path);
       }},
  };
}

}  // namespace play_shortcut
