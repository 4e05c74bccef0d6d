#pragma once

#include "platform/json.h"
#include "shell/wx/dialog_options.h"

class wxWindow;

namespace shell::wx {

/// Main thread only; each runs a modal dialog and answers when it closes.
/// The chosen path, a list of paths with `multiple`, or null when cancelled.
platform::Json show_open(wxWindow* parent, const OpenOptions& options);
/// The chosen path, or null when cancelled.
platform::Json show_save(wxWindow* parent, const SaveOptions& options);
/// True only when the OK button was pressed.
bool show_message(wxWindow* parent, const MessageOptions& options);

}  // namespace shell::wx
