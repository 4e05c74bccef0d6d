#include "shell/wx/page_editing.h"

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>
#include <wx/webview.h>

namespace shell::wx {

// The action goes to the web view itself, never along the responder chain: wx
// raises an Edit item's menu event when no responder took its action, so an
// action sent to the first responder would come back here without end.
void edit_page(wxWebView& view, EditCommand command) {
  auto* native = (__bridge WKWebView*)view.GetNativeBackend();
  if (native == nil) return;
  SEL action = nil;
  switch (command) {
    case EditCommand::undo: action = @selector(undo:); break;
    case EditCommand::redo: action = @selector(redo:); break;
    case EditCommand::cut: action = @selector(cut:); break;
    case EditCommand::copy: action = @selector(copy:); break;
    case EditCommand::paste: action = @selector(paste:); break;
    case EditCommand::select_all: action = @selector(selectAll:); break;
  }
  if ([native respondsToSelector:action]) [NSApp sendAction:action to:native from:nil];
}

}  // namespace shell::wx
