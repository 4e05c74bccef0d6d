// The window's menus, which only macOS shows, built here with wx as there: their
// items, ids and shortcuts, and what the items do to a real web view and window.
// Needs a display: CTest runs it under xvfb-run.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/webview.h>

#include "shell/wx/menu_bar.h"
#include "shell/wx/menu_plan.h"
#include "testkit.h"

namespace shell::wx {
namespace {

constexpr const char* app_name = "quORVANE 2 recomp";

// One line of a menu as wx holds it; a separator has the id wxID_SEPARATOR and nothing else.
struct Row {
  int id = wxID_SEPARATOR;
  std::string label;
  int flags = 0;  // wxACCEL_* of the shortcut
  int key = 0;    // 0: no shortcut

  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  if (row.id == wxID_SEPARATOR) return out << "----";
  return out << row.id << " \"" << row.label << "\" flags " << row.flags << " key " << row.key;
}

const Row separator{};

std::vector<Row> rows(const wxMenu& menu) {
  std::vector<Row> out;
  for (const wxMenuItem* item : menu.GetMenuItems()) {
    if (item->IsSeparator()) {
      out.push_back(separator);
      continue;
    }
    Row row{item->GetId(), std::string(item->GetItemLabelText().utf8_str())};
    if (std::unique_ptr<wxAcceleratorEntry> accel{item->GetAccel()}) {
      row.flags = accel->GetFlags();
      row.key = accel->GetKeyCode();
    }
    out.push_back(row);
  }
  return out;
}

std::vector<std::string> titles(const wxMenuBar& bar) {
  std::vector<std::string> out;
  for (size_t i = 0; i < bar.GetMenuCount(); ++i) out.emplace_back(bar.GetMenuLabelText(i).utf8_str());
  return out;
}

const std::vector<Row> edit_rows = {
    {wxID_UNDO, "Undo", wxACCEL_CTRL, 'Z'},
    {wxID_REDO, "Redo", wxACCEL_CTRL | wxACCEL_SHIFT, 'Z'},
    separator,
    {wxID_CUT, "Cut", wxACCEL_CTRL, 'X'},
    {wxID_COPY, "Copy", wxACCEL_CTRL, 'C'},
    {wxID_PASTE, "Paste", wxACCEL_CTRL, 'V'},
    {wxID_SELECTALL, "Select All", wxACCEL_CTRL, 'A'},
};

std::vector<Row> window_rows() {
  return {{menu_item_id(MenuAction::minimize), "Minimize", wxACCEL_CTRL, 'M'},
          {menu_item_id(MenuAction::zoom), "Zoom"},
          separator,
          {wxID_CLOSE, "Close", wxACCEL_CTRL, 'W'}};
}

TEST(WindowMenus, BarHoldsTheStandardMenus) {
  std::unique_ptr<wxMenuBar> bar{build_menu_bar(window_menus(app_name), AppMenu::in_bar)};
  ASSERT_EQ(titles(*bar), (std::vector<std::string>{app_name, "Edit", "Window"}));
  const std::vector<Row> app_rows = {
      {wxID_ABOUT, "About quORVANE 2 recomp"},
      separator,
      {wxID_OSX_HIDE, "Hide quORVANE 2 recomp", wxACCEL_CTRL, 'H'},
      {wxID_OSX_HIDEOTHERS, "Hide Others", wxACCEL_ALT | wxACCEL_CTRL, 'H'},
      {wxID_OSX_SHOWALL, "Show All"},
      separator,
      {wxID_EXIT, "Quit quORVANE 2 recomp", wxACCEL_CTRL, 'Q'},
  };
  EXPECT_EQ(rows(*bar->GetMenu(0)), app_rows);
  EXPECT_EQ(rows(*bar->GetMenu(1)), edit_rows);
  EXPECT_EQ(rows(*bar->GetMenu(2)), window_rows());
  // Minimize and Zoom have ids of their own: no other item answers to them.
  for (MenuAction action : {MenuAction::minimize, MenuAction::zoom}) {
    wxMenu* found_in = nullptr;
    ASSERT_NE(bar->FindItem(menu_item_id(action), &found_in), nullptr);
    EXPECT_EQ(found_in, bar->GetMenu(2));
  }
  EXPECT_NE(menu_item_id(MenuAction::minimize), menu_item_id(MenuAction::zoom));
}

// On macOS wx fills the application menu itself: the bar then holds only Edit
// and Window, with About and Quit at the end for wx to take over.
TEST(WindowMenus, SystemApplicationMenuKeepsOnlyAboutAndQuit) {
  std::unique_ptr<wxMenuBar> bar{build_menu_bar(window_menus(app_name), AppMenu::system)};
  ASSERT_EQ(titles(*bar), (std::vector<std::string>{"Edit", "Window"}));
  EXPECT_EQ(rows(*bar->GetMenu(0)), edit_rows);
  std::vector<Row> expected = window_rows();
  expected.push_back({wxID_ABOUT, "About quORVANE 2 recomp"});
  expected.push_back({wxID_EXIT, "Quit quORVANE 2 recomp", wxACCEL_CTRL, 'Q'});
  EXPECT_EQ(rows(*bar->GetMenu(1)), expected);
  for (int id : {wxID_OSX_HIDE, wxID_OSX_HIDEOTHERS, wxID_OSX_SHOWALL}) EXPECT_EQ(bar->FindItem(id), nullptr) << id;
}

/// A window with a real web view whose page has one text field, its menu items bound.
class MenuActions : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "menus");
    view = wxWebView::New(frame, wxID_ANY);
    ASSERT_NE(view, nullptr);
    frame->SetMenuBar(build_menu_bar(window_menus(app_name), AppMenu::in_bar));
    bind_menu_actions(*frame, *view, {app_name, "0.2.23"});
    frame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
      ++close_requests;
      event.Veto();
    });
    frame->SetClientSize(400, 300);
    frame->Show();
    view->SetPage("<textarea id=t>hello</textarea>", "about:blank");
    ASSERT_TRUE(wait_for("document.getElementById('t') ? 'ready' : ''", "ready"));
    view->SetFocus();
    script("document.getElementById('t').focus()");
  }

  void TearDown() override { frame->Destroy(); }

  std::string script(const std::string& code) {
    wxString out;
    view->RunScript(wxString::FromUTF8(code), &out);
    return std::string(out.utf8_str());
  }

  // The page's editing runs in another process: waits until `code` answers `want`.
  bool wait_for(const std::string& code, const std::string& want) {
    for (int i = 0; i < 500; ++i) {
      if (script(code) == want) return true;
      wxTheApp->Yield(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  bool field_becomes(const std::string& want) { return wait_for("document.getElementById('t').value", want); }

  void choose(MenuAction action) {
    wxCommandEvent event(wxEVT_MENU, menu_item_id(action));
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
  }

  void caret_to_end() {
    script("var t = document.getElementById('t'); t.setSelectionRange(t.value.length, t.value.length)");
  }

  testkit::Sandbox sandbox;  // the web view's caches go to a temporary HOME
  wxFrame* frame = nullptr;
  wxWebView* view = nullptr;
  int close_requests = 0;
};

TEST_F(MenuActions, EditItemsActOnTheFocusedField) {
  choose(MenuAction::select_all);
  choose(MenuAction::copy);
  caret_to_end();
  choose(MenuAction::paste);
  ASSERT_TRUE(field_becomes("hellohello")) << script("document.getElementById('t').value");

  choose(MenuAction::select_all);
  choose(MenuAction::cut);
  ASSERT_TRUE(field_becomes("")) << script("document.getElementById('t').value");
  choose(MenuAction::paste);
  ASSERT_TRUE(field_becomes("hellohello"));
  choose(MenuAction::paste);
  ASSERT_TRUE(field_becomes("hellohellohellohello"));

  // Two steps back would give "" (before both pastes) or "hellohello" again (before the cut).
  choose(MenuAction::undo);
  ASSERT_TRUE(field_becomes("hellohello")) << script("document.getElementById('t').value");
  choose(MenuAction::redo);
  EXPECT_TRUE(field_becomes("hellohellohellohello")) << script("document.getElementById('t').value");
}

// Close and Quit ask the window to close, as its close button does.
TEST_F(MenuActions, CloseAndQuitCloseTheWindow) {
  choose(MenuAction::close);
  EXPECT_EQ(close_requests, 1);
  choose(MenuAction::quit);
  EXPECT_EQ(close_requests, 2);
  choose(MenuAction::undo);
  EXPECT_EQ(close_requests, 2);
}

}  // namespace
}  // namespace shell::wx

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  wxApp::SetInstance(new wxApp);
  char name[] = "menus_test";
  char* wx_argv[] = {name, nullptr};
  int wx_argc = 1;
  if (!wxEntryStart(wx_argc, wx_argv)) {
    std::fputs("menus_test: the window system could not be started (run it under xvfb-run)\n", stderr);
    return 1;
  }
  delete wxLog::SetActiveTarget(new wxLogStderr);
  const int result = RUN_ALL_TESTS();
  wxEntryCleanup();
  return result;
}
