#include "core/app.h"

#include <atomic>

namespace core {
namespace {

// Installed by the icon module at start-up; empty until then.
std::atomic<void (*)(App&)> icon_sync{nullptr};

}  // namespace

void sync_app_icon(App& app) {
  if (auto sync = icon_sync.load()) sync(app);
}

void set_icon_sync(void (*sync)(App&)) { icon_sync.store(sync); }

}  // namespace core
