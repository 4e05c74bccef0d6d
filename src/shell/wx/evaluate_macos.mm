#include "shell/wx/evaluate.h"

#import <WebKit/WebKit.h>
#include <wx/webview.h>

namespace shell::wx {

void evaluate_script(wxWebView& view, const std::string& script) {
  auto* native = (__bridge WKWebView*)view.GetNativeBackend();
  if (native == nil) return;
  NSString* code = [[NSString alloc] initWithBytes:script.data() length:script.size() encoding:NSUTF8StringEncoding];
  if (code == nil) return;  // not UTF-8
  [native evaluateJavaScript:code completionHandler:nil];
}

}  // namespace shell::wx
