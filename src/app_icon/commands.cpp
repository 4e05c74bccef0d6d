#include "app_icon/commands.h"

#include "app_icon/finder.h"

namespace app_icon {

std::vector<core::Command> commands() {
  return {
      {"finder_icon", core::Runs::task,
       [](const core::Args& args, core::App& app) -> core::Result {
         auto set = args.boolean("set");
         if (!set) return std::unexpected(set.error());
         auto has_icon = finder_icon(app, *set);
         if (!has_icon) return std::unexpected(has_icon.error());
         return platform::Json(*has_icon);
       }},
  };
}

}  // namespace app_icon
