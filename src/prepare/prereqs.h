#pragma once

// What this computer still needs for a build: the launcher's own check of the
// Command Line Tools merged with the checks the rebuild script reports for
// "--check-json", and what the launcher can offer to fix.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace prepare {

/// One check line; only the level "fail" means something to the launcher.
struct CheckItem {
  std::string level;
  std::string name;
  std::string message;

  bool operator==(const CheckItem&) const = default;
};

/// {"level","name","message"}
platform::Json to_json(const CheckItem& item);

/// The checks of the script's report: one object with the key "checks", a list
/// of items with three texts each; other keys are skipped, nothing may follow.
std::expected<std::vector<CheckItem>, std::string> parse_check_report(std::string_view text);

/// The answer of `check_prereqs`.
struct Prereqs {
  bool clt = false;
  std::optional<std::string> homebrew;
  std::optional<std::string> script;
  std::vector<CheckItem> checks;
  std::vector<std::string> brew_missing;
  bool rpcs3_missing = false;
  bool firmware_missing = false;
  bool ok = false;
  std::optional<std::string> error;  // why the report is incomplete
};

/// {"os":"macos","arch":"aarch64","supported":true,"clt","homebrew","script","checks",
///  "brewMissing","rpcs3Missing","firmwareMissing","ok","error"}
platform::Json to_json(const Prereqs& report);

/// The report for this rebuild script (none: not found). Never fails: every
/// problem lands in `error`.
Prereqs prereqs(const std::optional<std::filesystem::path>& script);

}  // namespace prepare
