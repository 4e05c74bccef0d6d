/*
 * Runs the wired icon-sync hook only when both the pointer and the function are set.
 */
#include "core/app.h"

namespace core {

void sync_app_icon(App& app) {
  if (app.hooks != nullptr && app.hooks->sync_icon) app.hooks->sync_icon(app);
}

}  // namespace core
