#include "prepare/commands.h"

#include "prepare/detect.h"
#include "prepare/languages.h"

namespace prepare {

std::vector<core::Command> commands() {
  return {
      {"detect_rpcs3", core::Runs::main,
       [](const core::Args&, core::App&) -> core::Result { return to_json(detect_rpcs3()); }},
      {"game_languages", core::Runs::task,
       [](const core::Args&, core::App&) -> core::Result { return to_json(game_languages()); }},
  };
}

}  // namespace prepare
