#include "shell/wx/page_editing.h"

#import <AppKit/AppKit.h>
#include <wx/webview.h>

namespace shell::wx {

// As the items of a native Edit menu do: the action goes to the key window's
// first responder, the web view when one of the page's fields has the focus.
void edit_page(wxWebView&, EditCommand command) {
  SEL action = nil;
  switch (command) {
    case EditCommand::undo: action = @selector(undo:); break;
    case EditCommand::redo: action = @selector(redo:); break;
    case EditCommand::cut: action = @selector(cut:); break;
    case EditCommand::copy: action = @selector(copy:); break;
    case EditCommand::paste: action = @selector(paste:); break;
    case EditCommand::select_all: action = @selector(selectAll:); break;
  }
  [NSApp sendAction:action to:nil from:nil];
}

}  // namespace shell::wx
