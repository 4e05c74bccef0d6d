#pragma once

#include <string>

class wxWebView;

namespace shell::wx {

/// Runs a script in the page through the native web view's own call. wx's
/// RunScript wraps code in eval(), which the page's security policy refuses.
void evaluate_script(wxWebView& view, const std::string& script);

}  // namespace shell::wx
