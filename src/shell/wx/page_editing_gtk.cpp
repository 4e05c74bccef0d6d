/*
 * Runs a page editing command on GTK by mapping each EditCommand to WebKitGTK's editing command
 * name and handing it straight to the native web view.
 */
#include "shell/wx/page_editing.h"

#include <webkit2/webkit2.h>
#include <wx/webview.h>

namespace shell::wx {

void edit_page(wxWebView& view, EditCommand command) {
  auto* native = static_cast<WebKitWebView*>(view.GetNativeBackend());
  // With no native web view behind the wx one, the command is dropped without any error.
  if (native == nullptr) return;
  const char* name = nullptr;
  switch (command) {
    case EditCommand::undo: name = WEBKIT_EDITING_COMMAND_UNDO; break;
    case EditCommand::redo: name = WEBKIT_EDITING_COMMAND_REDO; break;
    case EditCommand::cut: name = WEBKIT_EDITING_COMMAND_CUT; break;
    case EditCommand::copy: name = WEBKIT_EDITING_COMMAND_COPY; break;
    case EditCommand::paste: name = WEBKIT_EDITING_COMMAND_PASTE; break;
    case EditCommand::select_all: name = WEBKIT_EDITING_COMMAND_SELECT_ALL; break;
  }
  webkit_web_view_execute_editing_command(native, name);
}

}  // namespace shell::wx
