/*
 * Builds the wx menu bar from a menu plan and binds the planned actions to the frame and the web
 * view. menu_item_id is the one mapping both sides use, so a built item and its handler always
 * share an id.
 */
#include "shell/wx/menu_bar.h"

#include <wx/aboutdlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/webview.h>

#include "shell/wx/page_editing.h"

namespace shell::wx {
namespace {

// Minimize and Zoom have no stock ids in wx 3.2.
constexpr int minimize_id = wxID_HIGHEST + 1;
// These ids sit above wxID_HIGHEST so they cannot collide with wx's reserved ids.
constexpr int zoom_id = wxID_HIGHEST + 2;

wxString wx_text(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

void append_item(wxMenu& menu, const MenuItemPlan& item, bool with_separator) {
  if (with_separator && item.separator_before) menu.AppendSeparator();
  wxString label = wx_text(item.label);
  // wx reads the text after a tab as the item's accelerator.
  if (!item.shortcut.empty()) label << '\t' << wx_text(item.shortcut);
  menu.Append(menu_item_id(item.action), label);
}

// Items of the application menu that wx's own shows only when the bar has them.
bool shown_by_id(MenuAction action) { return action == MenuAction::about || action == MenuAction::quit; }

}  // namespace

int menu_item_id(MenuAction action) {
  switch (action) {
    case MenuAction::about: return wxID_ABOUT;
    case MenuAction::hide: return wxID_OSX_HIDE;
    case MenuAction::hide_others: return wxID_OSX_HIDEOTHERS;
    case MenuAction::show_all: return wxID_OSX_SHOWALL;
    case MenuAction::quit: return wxID_EXIT;
    case MenuAction::undo: return wxID_UNDO;
    case MenuAction::redo: return wxID_REDO;
    case MenuAction::cut: return wxID_CUT;
    case MenuAction::copy: return wxID_COPY;
    case MenuAction::paste: return wxID_PASTE;
    case MenuAction::select_all: return wxID_SELECTALL;
    case MenuAction::minimize: return minimize_id;
    case MenuAction::zoom: return zoom_id;
    case MenuAction::close: return wxID_CLOSE;
  }
  // This is reached only with a value outside the enum.
  return wxID_NONE;
}

wxMenuBar* build_menu_bar(const std::vector<MenuPlan>& plan, AppMenu app_menu) {
  auto* bar = new wxMenuBar;
  std::vector<MenuItemPlan> handed_to_system;
  for (const MenuPlan& menu_plan : plan) {
    // With the system application menu, this menu is not added. Only About and Quit survive: they
    // move to the last menu without separators, and the menu's other items are dropped.
    if (menu_plan.application && app_menu == AppMenu::system) {
      for (const MenuItemPlan& item : menu_plan.items) {
        if (shown_by_id(item.action)) handed_to_system.push_back(item);
      }
      continue;
    }
    auto* menu = new wxMenu;
    for (const MenuItemPlan& item : menu_plan.items) append_item(*menu, item, true);
    bar->Append(menu, wx_text(menu_plan.title));
  }
  // With no menus at all, the handed-over items are dropped too.
  if (bar->GetMenuCount() > 0) {
    wxMenu* last = bar->GetMenu(bar->GetMenuCount() - 1);
    for (const MenuItemPlan& item : handed_to_system) append_item(*last, item, false);
  }
  return bar;
}

void bind_menu_actions(wxFrame& frame, wxWebView& view, const AboutText& about) {
  // Handlers capture the frame and the view by reference, so both must outlive the bindings.
  auto on = [&frame](MenuAction action, auto act) {
    frame.Bind(
        wxEVT_MENU, [act](wxCommandEvent&) { act(); }, menu_item_id(action));
  };
  auto edit = [&on, &view](MenuAction action, EditCommand command) {
    on(action, [&view, command] { edit_page(view, command); });
  };
  edit(MenuAction::undo, EditCommand::undo);
  edit(MenuAction::redo, EditCommand::redo);
  edit(MenuAction::cut, EditCommand::cut);
  edit(MenuAction::copy, EditCommand::copy);
  edit(MenuAction::paste, EditCommand::paste);
  edit(MenuAction::select_all, EditCommand::select_all);

  // Hide, Hide Others and Show All get no handler here.
  on(MenuAction::minimize, [&frame] { frame.Iconize(true); });
  on(MenuAction::zoom, [&frame] { frame.Maximize(!frame.IsMaximized()); });
  on(MenuAction::close, [&frame] { frame.Close(); });
  // Quit only closes this frame, the same as Close.
  on(MenuAction::quit, [&frame] { frame.Close(); });
  // about is copied into the handler, so the caller's text need not outlive this call.
  on(MenuAction::about, [&frame, about] {
    wxAboutDialogInfo info;
    info.SetName(wx_text(about.name));
    info.SetVersion(wx_text(about.version));
    wxAboutBox(info, &frame);
  });
}

}  // namespace shell::wx
