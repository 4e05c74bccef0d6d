/*
 * Describes the window's three menus as plain data: the application menu titled with the app name,
 * then Edit and Window. Each item carries its label, wx accelerator text, action and whether a
 * separator goes before it.
 */
#include "shell/wx/menu_plan.h"

#include <fmt/format.h>

namespace shell::wx {

std::vector<MenuPlan> window_menus(std::string_view app_name) {
  using enum MenuAction;
  // Item fields are positional in MenuItemPlan's order, so a trailing true is separator_before.
  // Only the first menu sets application.
  return {
      {.title = std::string(app_name),
       .items = {{fmt::format("About {}", app_name), "", about},
                 {fmt::format("Hide {}", app_name), "Ctrl+H", hide, true},
                 {"Hide Others", "Alt+Ctrl+H", hide_others},
                 {"Show All", "", show_all},
                 {fmt::format("Quit {}", app_name), "Ctrl+Q", quit, true}},
       .application = true},
      {.title = "Edit",
       .items = {{"Undo", "Ctrl+Z", undo},
                 {"Redo", "Shift+Ctrl+Z", redo},
                 {"Cut", "Ctrl+X", cut, true},
                 {"Copy", "Ctrl+C", copy},
                 {"Paste", "Ctrl+V", paste},
                 {"Select All", "Ctrl+A", select_all}}},
      {.title = "Window",
       .items = {{"Minimize", "Ctrl+M", minimize}, {"Zoom", "", zoom}, {"Close", "Ctrl+W", close, true}}},
  };
}

}  // namespace shell::wx
