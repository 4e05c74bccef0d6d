#pragma once

class wxWebView;

namespace shell::wx {

/// The standard editing commands of the page's text fields.
enum class EditCommand { undo, redo, cut, copy, paste, select_all };

/// Runs an editing command in the web view's focused field, as its own keys
/// would. Not through wx's defaults: some of them run as a script, which the
/// page's security policy refuses.
void edit_page(wxWebView& view, EditCommand command);

}  // namespace shell::wx
