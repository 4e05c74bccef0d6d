#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell::wx {

/// What a menu item does.
enum class MenuAction {
  about,
  hide,
  hide_others,
  show_all,
  quit,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  minimize,
  zoom,
  close,
};

struct MenuItemPlan {
  std::string label;
  std::string shortcut;  // wx's accelerator text ("Ctrl" is Command on macOS); empty for none
  MenuAction action;
  bool separator_before = false;
};

struct MenuPlan {
  std::string title;
  std::vector<MenuItemPlan> items;
  bool application = false;  // the menu under the application's name
};

/// The window's menus on macOS: the application menu, Edit and Window, with
/// the system's standard English labels and shortcuts.
std::vector<MenuPlan> window_menus(std::string_view app_name);

}  // namespace shell::wx
