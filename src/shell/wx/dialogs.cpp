/*
 * Runs the modal wx dialogs for the options read in dialog_options and turns each answer into JSON
 * or a bool. Strings pass between the page and wx as UTF-8 through wx_text and utf8. For file
 * dialogs, the default path is first split into a start folder and a suggested file name.
 */
#include "shell/wx/dialogs.h"

#include <filesystem>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "platform/files.h"

namespace shell::wx {
namespace {

wxString wx_text(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }
std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

// A default path names a folder to start in, or a file (in its folder) to suggest.
void split_default(const std::optional<std::string>& path, wxString& dir, wxString& file) {
  if (!path || path->empty()) return;
  const std::filesystem::path p(*path);
  // This asks the filesystem, so a path that does not exist counts as a file: "/a/b.zip" gives
  // folder "/a" and name "b.zip".
  if (platform::is_dir(p)) {
    dir = wx_text(*path);
  } else {
    dir = wx_text(p.parent_path().string());
    file = wx_text(p.filename().string());
  }
}

wxString any_file(const std::vector<FileFilter>& filters) {
  auto pattern = wildcard(filters);
  // With no filters, wx's default any-file pattern is used.
  return pattern.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wx_text(pattern);
}

}  // namespace

platform::Json show_open(wxWindow* parent, const OpenOptions& options) {
  wxString dir, file;
  split_default(options.default_path, dir, file);
  wxArrayString chosen;
  // The lambda is generic so one body serves both wxDirDialog and wxFileDialog, which share
  // GetPath and GetPaths.
  auto take_paths = [&](auto& dialog) {
    if (options.multiple) {
      dialog.GetPaths(chosen);
    } else {
      chosen.Add(dialog.GetPath());
    }
  };
  if (options.directory) {
    long style = wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST | (options.multiple ? wxDD_MULTIPLE : 0);
    wxDirDialog dialog(parent, options.title ? wx_text(*options.title) : wxString(wxDirSelectorPromptStr),
                       options.default_path ? wx_text(*options.default_path) : wxString(), style);
    if (dialog.ShowModal() != wxID_OK) return nullptr;
    take_paths(dialog);
  } else {
    long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST | (options.multiple ? wxFD_MULTIPLE : 0);
    wxFileDialog dialog(parent, options.title ? wx_text(*options.title) : wxString(wxFileSelectorPromptStr), dir, file,
                        any_file(options.filters), style);
    if (dialog.ShowModal() != wxID_OK) return nullptr;
    take_paths(dialog);
  }
  // A cancel has already returned null above; an empty single choice also answers null.
  if (!options.multiple) return chosen.empty() ? platform::Json(nullptr) : platform::Json(utf8(chosen[0]));
  platform::Json list = platform::Json::array();
  for (const auto& path : chosen) list.push_back(utf8(path));
  return list;
}

platform::Json show_save(wxWindow* parent, const SaveOptions& options) {
  wxString dir, file;
  split_default(options.default_path, dir, file);
  wxFileDialog dialog(parent, options.title ? wx_text(*options.title) : wxString(wxFileSelectorPromptStr), dir, file,
                      any_file(options.filters), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return nullptr;
  return utf8(dialog.GetPath());
}

bool show_message(wxWindow* parent, const MessageOptions& options) {
  // A cancel label turns the dialog into a Yes/No question, so only Yes counts as OK.
  long style = options.cancel_label ? (wxYES_NO | wxYES_DEFAULT) : wxOK;
  switch (options.kind) {
    case MessageKind::info: style |= wxICON_INFORMATION; break;
    case MessageKind::warning: style |= wxICON_WARNING; break;
    case MessageKind::error: style |= wxICON_ERROR; break;
  }
  wxMessageDialog dialog(parent, wx_text(options.message), wx_text(options.title.value_or("")), style);
  if (options.cancel_label) {
    // The OK button is the default, as on macOS, whatever the toolkit would pick.
    dialog.SetYesNoLabels(wx_text(options.ok_label), wx_text(*options.cancel_label));
    const int answer = dialog.ShowModal();
    return answer == wxID_YES;
  }
  dialog.SetOKLabel(wx_text(options.ok_label));
  return dialog.ShowModal() == wxID_OK;
}

}  // namespace shell::wx
