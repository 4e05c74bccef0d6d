#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"

namespace shell::wx {

/// One file-type choice of an open or save dialog.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any
};

/// "plugin:dialog|open": answers a path, a list of paths with `multiple`, or null.
struct OpenOptions {
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
  std::optional<std::string> title;
};

/// "plugin:dialog|save": answers a path or null.
struct SaveOptions {
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
  std::optional<std::string> title;
};

enum class MessageKind { info, warning, error };

/// "plugin:dialog|message": answers true only when the OK button was pressed.
/// With a cancel button it is a question: the labels default to "Yes" and "No".
struct MessageOptions {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::info;
  std::string ok_label = "OK";
  std::optional<std::string> cancel_label;  // set: two buttons
};

/// The options are read from the "options" object when the call has one, else
/// from the argument object itself; unknown keys are skipped, ill-typed ones refused.
std::optional<std::string> read_open(const platform::Json& args, OpenOptions& out);
std::optional<std::string> read_save(const platform::Json& args, SaveOptions& out);
std::optional<std::string> read_message(const platform::Json& args, MessageOptions& out);

/// A wx wildcard for the filters ("Saves (*.zip)|*.zip|..."); empty means any file.
std::string wildcard(const std::vector<FileFilter>& filters);

}  // namespace shell::wx
