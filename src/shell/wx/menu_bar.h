#pragma once

#include <string>
#include <vector>

#include "shell/wx/menu_plan.h"

class wxFrame;
class wxMenuBar;
class wxWebView;

namespace shell::wx {

/// Who makes the application menu.
enum class AppMenu {
  in_bar,  // a menu of the bar like the others
  system,  // wx on macOS: the leftmost menu, which it fills itself
};

/// The wx id of an action's item: wx's stock id where it has one (wx on macOS
/// recognises About, Quit, Hide, Hide Others and Show All by theirs).
int menu_item_id(MenuAction action);

/// A new menu bar holding the menus of `plan`. With AppMenu::system the
/// application menu is not added: wx's own already holds Hide, Hide Others,
/// Show All and Quit, and shows About once the bar has an item with its id.
/// Its About and Quit items then go at the end of the last menu, where wx hides
/// them in favour of its own.
wxMenuBar* build_menu_bar(const std::vector<MenuPlan>& plan, AppMenu app_menu);

/// The name and version the About box shows.
struct AboutText {
  std::string name;
  std::string version;
};

/// Makes the items of the frame's menu bar act: the editing commands on the
/// page, Minimize, Zoom and Close on the window, Quit closes the window as its
/// close button does, About shows the standard about box. Hide, Hide Others and
/// Show All are left to the system.
void bind_menu_actions(wxFrame& frame, wxWebView& view, const AboutText& about);

}  // namespace shell::wx
