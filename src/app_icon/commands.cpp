/*
 * Registers finder_icon, which reads the boolean "set" argument and answers, as JSON, whether the
 * bundle has a custom Finder icon afterwards.
 */
#include "app_icon/commands.h"

#include "app_icon/finder.h"
#include "platform/try.h"

namespace app_icon {

std::vector<core::Command> commands() {
  return {
      {"finder_icon", core::Runs::task,
       [](const core::Args& args, core::App& app) -> core::Result {
         Q2_TRY(auto set, args.boolean("set"));
         Q2_TRY(auto has_icon, finder_icon(app, set));
         return platform::Json(has_icon);
       }},
  };
}

}  // namespace app_icon
