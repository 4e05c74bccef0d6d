#pragma once

namespace core {

class Shell;
class Runtime;
struct AppState;

/// The application handle that command bodies and their threads receive.
struct App {
  Shell& shell;
  AppState& state;
  Runtime& runtime;
};

/// Starts a Dock-icon sync for the composed icon; returns at once. Called by the
/// start-up hook, every settings save and every status request. Does nothing
/// until the icon module installs its sync with `set_icon_sync`.
void sync_app_icon(App& app);
void set_icon_sync(void (*sync)(App&));

}  // namespace core
