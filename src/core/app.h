#pragma once

#include <functional>

namespace core {

class Shell;
class Runtime;
struct AppState;
struct App;

/// The calls the core makes into modules above it. The application's start-up
/// wiring fills them in; an empty hook does nothing.
struct Hooks {
  /// Starts a Dock-icon sync for the composed icon and returns at once.
  std::function<void(App&)> sync_icon;
};

/// The application handle that command bodies and their threads receive.
struct App {
  Shell& shell;
  AppState& state;
  Runtime& runtime;
  const Hooks* hooks = nullptr;
};

/// Starts a Dock-icon sync. Called by the start-up hook, every settings save and
/// every status request; does nothing when no sync is wired in.
void sync_app_icon(App& app);

}  // namespace core
