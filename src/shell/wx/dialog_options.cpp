/*
 * Turns a page call's JSON arguments into the option structs of the open, save and message
 * dialogs, and builds the wx wildcard string for file filters. Each public reader picks the object
 * to read with options_of, then runs the small readers in turn. Every reader returns nullopt on
 * success and a message at the first ill-typed key, and fields already written to out stay
 * written.
 */
#include "shell/wx/dialog_options.h"

#include <fmt/format.h>

namespace shell::wx {
namespace {

using platform::Json;

// A non-object "options" value is passed over, and the keys are then read from the arguments
// themselves.
const Json& options_of(const Json& args) {
  auto it = args.find("options");
  return it != args.end() && it->is_object() ? *it : args;
}

// Null and absent read as "not given".
std::optional<std::string> read_text(const Json& from, const char* key, std::optional<std::string>& out) {
  auto it = from.find(key);
  // An absent or null key leaves out untouched, so its default stands.
  if (it == from.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return fmt::format("dialog option {}: expected a string", key);
  out = it->get<std::string>();
  return std::nullopt;
}

std::optional<std::string> read_flag(const Json& from, const char* key, bool& out) {
  auto it = from.find(key);
  if (it == from.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) return fmt::format("dialog option {}: expected a boolean", key);
  out = it->get<bool>();
  return std::nullopt;
}

std::optional<std::string> read_filters(const Json& from, std::vector<FileFilter>& out) {
  auto it = from.find("filters");
  if (it == from.end() || it->is_null()) return std::nullopt;
  const char* bad = "dialog option filters: expected a list of {name, extensions}";
  if (!it->is_array()) return bad;
  for (const Json& item : *it) {
    if (!item.is_object()) return bad;
    FileFilter filter;
    auto name = item.find("name");
    auto extensions = item.find("extensions");
    // Each item needs a string name and an array of extensions. An empty array is accepted and
    // later becomes "*" in wildcard.
    if (name == item.end() || !name->is_string() || extensions == item.end() || !extensions->is_array()) return bad;
    filter.name = name->get<std::string>();
    for (const Json& ext : *extensions) {
      if (!ext.is_string()) return bad;
      filter.extensions.push_back(ext.get<std::string>());
    }
    out.push_back(std::move(filter));
  }
  return std::nullopt;
}

// The first of several spellings that is given.
std::optional<std::string> read_label(const Json& from, std::initializer_list<const char*> keys,
                                      std::optional<std::string>& out) {
  for (const char* key : keys) {
    std::optional<std::string> found;
    // Spellings are tried in the given order. An ill-typed earlier one fails the call even when a
    // later one is valid, and a null one is passed over.
    if (auto problem = read_text(from, key, found)) return problem;
    if (found) {
      out = std::move(found);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// "buttons": "Ok", "OkCancel", "YesNo", "YesNoCancel", or {"OkCustom": label},
// {"OkCancelCustom": [ok, cancel]}, {"YesNoCancelCustom": [yes, no, cancel]}.
void read_buttons(const Json& from, std::optional<std::string>& ok, std::optional<std::string>& cancel) {
  auto it = from.find("buttons");
  if (it == from.end()) return;
  if (it->is_string()) {
    const auto kind = it->get<std::string>();
    if (kind == "OkCancel") ok = "OK", cancel = "Cancel";
    // "Ok" and unknown names set nothing, which leaves the single default button.
    if (kind == "YesNo" || kind == "YesNoCancel") ok = "Yes", cancel = "No";
    return;
  }
  // Unlike the other readers this one never fails: wrongly shaped values are skipped.
  if (!it->is_object()) return;
  if (auto one = it->find("OkCustom"); one != it->end() && one->is_string()) ok = one->get<std::string>();
  for (const char* key : {"OkCancelCustom", "YesNoCancelCustom"}) {
    auto pair = it->find(key);
    // Only the first two entries are read, so for YesNoCancelCustom the yes and no labels become
    // the two buttons. When both keys are present, the later one wins.
    if (pair == it->end() || !pair->is_array() || pair->size() < 2) continue;
    if ((*pair)[0].is_string()) ok = (*pair)[0].get<std::string>();
    if ((*pair)[1].is_string()) cancel = (*pair)[1].get<std::string>();
  }
}

}  // namespace

std::optional<std::string> read_open(const Json& args, OpenOptions& out) {
  const Json& o = options_of(args);
  if (!o.is_object()) return "dialog options: expected an object";
  if (auto p = read_flag(o, "directory", out.directory)) return p;
  if (auto p = read_flag(o, "multiple", out.multiple)) return p;
  if (auto p = read_filters(o, out.filters)) return p;
  if (auto p = read_text(o, "defaultPath", out.default_path)) return p;
  return read_text(o, "title", out.title);
}

std::optional<std::string> read_save(const Json& args, SaveOptions& out) {
  const Json& o = options_of(args);
  if (!o.is_object()) return "dialog options: expected an object";
  if (auto p = read_filters(o, out.filters)) return p;
  if (auto p = read_text(o, "defaultPath", out.default_path)) return p;
  return read_text(o, "title", out.title);
}

std::optional<std::string> read_message(const Json& args, MessageOptions& out) {
  const Json& o = options_of(args);
  if (!o.is_object()) return "dialog options: expected an object";
  std::optional<std::string> message;
  // The text may sit beside the options rather than inside them.
  if (auto p = read_text(args, "message", message)) return p;
  // The top-level message wins; the options object is read only when there is none.
  if (!message) {
    if (auto p = read_text(o, "message", message)) return p;
  }
  out.message = message.value_or("");
  if (auto p = read_text(o, "title", out.title)) return p;

  std::optional<std::string> kind;
  if (auto p = read_text(o, "kind", kind)) return p;
  // Any other kind, or none, leaves out.kind as it was.
  if (kind == "warning") out.kind = MessageKind::warning;
  if (kind == "error") out.kind = MessageKind::error;

  std::optional<std::string> ok, cancel;
  read_buttons(o, ok, cancel);
  // These are read after the buttons value, so an explicit label overrides the one buttons set.
  if (auto p = read_label(o, {"okLabel", "okButtonLabel", "yesButtonLabel"}, ok)) return p;
  if (auto p = read_label(o, {"cancelLabel", "cancelButtonLabel", "noButtonLabel"}, cancel)) return p;
  bool ask = false;
  if (auto p = read_flag(o, "ask", ask)) return p;

  // A cancel label or ask makes two buttons. {"ask": true} alone gives "Yes"/"No", "OkCancel"
  // gives "OK"/"Cancel", and {"okLabel": "Go"} alone gives one "Go" button.
  if (cancel || ask) {
    out.ok_label = ok.value_or("Yes");
    out.cancel_label = cancel.value_or("No");
  } else {
    out.ok_label = ok.value_or("OK");
  }
  return std::nullopt;
}

std::string wildcard(const std::vector<FileFilter>& filters) {
  std::string out;
  for (const FileFilter& filter : filters) {
    std::string patterns;
    for (const std::string& ext : filter.extensions) {
      if (!patterns.empty()) patterns += ';';
      // The filter {"Saves", {"zip", "sav"}} gives "Saves (*.zip;*.sav)|*.zip;*.sav". Filters are
      // joined by '|', and no filters give an empty string.
      patterns += ext == "*" ? "*" : "*." + ext;
    }
    if (patterns.empty()) patterns = "*";
    if (!out.empty()) out += '|';
    out += fmt::format("{} ({})|{}", filter.name, patterns, patterns);
  }
  return out;
}

}  // namespace shell::wx
