/*
 * Runs page scripts on GTK through WebKit's own evaluation call.
 */
#include "shell/wx/evaluate.h"

#include <webkit2/webkit2.h>
#include <wx/webview.h>

namespace shell::wx {

void evaluate_script(wxWebView& view, const std::string& script) {
  auto* native = static_cast<WebKitWebView*>(view.GetNativeBackend());
  if (native == nullptr) return;
  // No callback is given, so results and script errors are dropped.
  webkit_web_view_evaluate_javascript(native, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace shell::wx
