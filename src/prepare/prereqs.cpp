#include "prepare/prereqs.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/process.h"
#include "platform/utf8.h"
#include "tools/deadlines.h"
#include "tools/tools.h"

namespace prepare {
namespace fs = std::filesystem;
namespace {

// The Homebrew package that fixes a failed check of this name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> brew_fixes{{
    {"python", "python@3.12"},
    {"sdl2", "sdl2"},
    {"cmake", "cmake"},
    {"ninja", "ninja"},
    {"glslang", "glslang"},
    {"spirv-cross", "spirv-cross"},
}};

// Failed checks of these names mean the Command Line Tools are missing.
constexpr std::array<std::string_view, 3> clt_checks{"compiler", "git", "xcode-clt"};

// A check report is a few KiB; its standard error a few lines.
constexpr std::size_t check_output_max_bytes = 1024 * 1024;

// Each part of a failure message (the reader's description, which may quote
// the output, and the standard error) is cut to this before the page shows it.
constexpr std::size_t failure_part_max_bytes = 4 * 1024;

std::expected<CheckItem, std::string> check_item(const platform::Json& value) {
  if (!value.is_object()) return std::unexpected(std::string("expected an object"));
  CheckItem item;
  for (auto [key, member] : {std::pair{"level", &CheckItem::level}, std::pair{"name", &CheckItem::name},
                             std::pair{"message", &CheckItem::message}}) {
    auto found = value.find(key);
    if (found == value.end()) return std::unexpected(fmt::format("missing field `{}`", key));
    auto text = platform::as_text(*found);
    if (!text) return std::unexpected(fmt::format("{}: {}", key, text.error()));
    item.*member = std::move(*text);
  }
  return item;
}

// Applies the failed checks: packages to install, the emulator, the firmware, the tools.
void apply_failures(Prereqs& report) {
  for (const CheckItem& check : report.checks) {
    if (check.level != "fail") continue;
    auto fix = std::ranges::find(brew_fixes, std::string_view(check.name),
                                 &std::pair<std::string_view, std::string_view>::first);
    if (fix != brew_fixes.end() && std::ranges::find(report.brew_missing, fix->second) == report.brew_missing.end()) {
      report.brew_missing.emplace_back(fix->second);
    }
    if (check.name == "rpcs3") report.rpcs3_missing = true;
    if (check.name == "firmware") report.firmware_missing = true;
    if (std::ranges::find(clt_checks, check.name) != clt_checks.end()) report.clt = false;
  }
}

// The script's checks replace the launcher's checks of the same name and follow the rest.
void merge(std::vector<CheckItem>& ours, std::vector<CheckItem> theirs) {
  if (theirs.empty()) return;
  std::erase_if(ours, [&](const CheckItem& own) {
    return std::ranges::find(theirs, own.name, &CheckItem::name) != theirs.end();
  });
  for (auto& check : theirs) ours.push_back(std::move(check));
}

}  // namespace

platform::Json to_json(const CheckItem& item) {
  return platform::Json{{"level", item.level}, {"name", item.name}, {"message", item.message}};
}

std::expected<std::vector<CheckItem>, std::string> parse_check_report(std::string_view text) {
  auto json = platform::parse_strict(text);
  if (!json) return std::unexpected(json.error());
  if (!json->is_object()) return std::unexpected(std::string("expected an object"));
  auto checks = json->find("checks");
  if (checks == json->end()) return std::unexpected(std::string("missing field `checks`"));
  if (auto repeat = platform::repeat_of(*checks)) return std::unexpected(std::move(*repeat));
  if (!checks->is_array()) return std::unexpected(std::string("checks: expected a list"));

  std::vector<CheckItem> items;
  for (std::size_t i = 0; i < checks->size(); ++i) {
    auto item = check_item((*checks)[i]);
    if (!item) return std::unexpected(fmt::format("checks[{}]: {}", i, item.error()));
    items.push_back(std::move(*item));
  }
  return items;
}

platform::Json to_json(const Prereqs& report) {
  platform::Json checks = platform::Json::array();
  for (const auto& check : report.checks) checks.push_back(to_json(check));
  return platform::Json{
      {"os", "macos"},
      {"arch", "aarch64"},
      {"supported", true},
      {"clt", report.clt},
      {"homebrew", platform::text_or_null(report.homebrew)},
      {"script", platform::text_or_null(report.script)},
      {"checks", std::move(checks)},
      {"brewMissing", report.brew_missing},
      {"rpcs3Missing", report.rpcs3_missing},
      {"firmwareMissing", report.firmware_missing},
      {"ok", report.ok},
      {"error", platform::text_or_null(report.error)},
  };
}

Prereqs prereqs(const std::optional<fs::path>& script) {
  Prereqs report;
  report.clt = tools::clt_installed();
  if (auto brew = tools::find_brew()) report.homebrew = platform::path_text(*brew);
  if (!script) {
    report.error = "rebuild.py not found";
    return report;
  }
  report.script = platform::path_text(*script);
  if (!report.clt) report.checks.push_back({"fail", "xcode-clt", "Xcode Command Line Tools not installed"});

  auto python = tools::find_python();
  if (!python) {
    report.error = "no Python to run the checks yet";
    return report;
  }
  platform::Command check_run(python->string(), {platform::path_operand(*script), "--check-json"});
  check_run.set_env("PATH", tools::tool_path());
  check_run.out = platform::Output::pipe();
  check_run.err = platform::Output::pipe();
  // A group of its own, so that a hung check is ended with whatever it started.
  check_run.new_process_group = true;
  const auto deadline = tools::script_deadlines().check;
  auto ran = platform::run_capture(std::move(check_run), check_output_max_bytes, {.deadline = deadline});
  if (!ran) {
    report.error = platform::Error::at(*python, ran.error()).text;
    return report;
  }
  if (ran->timed_out) {
    report.error = fmt::format("rebuild.py --check-json: no answer in {} s", deadline.count());
    return report;
  }
  if (ran->too_long) {
    report.error = fmt::format("rebuild.py --check-json: more than {} MiB of output", check_output_max_bytes >> 20);
    return report;
  }
  auto checks = parse_check_report(ran->out);
  if (!checks) {
    // The reader's description may quote bytes of the output that are not UTF-8.
    const std::string description = platform::utf8_lossy(checks.error());
    const std::string err = platform::utf8_lossy(ran->err);
    report.error =
        fmt::format("rebuild.py --check-json: {} {}", platform::utf8_shortened(description, failure_part_max_bytes),
                    platform::utf8_shortened(platform::trim(err), failure_part_max_bytes));
    return report;
  }

  merge(report.checks, std::move(*checks));
  apply_failures(report);
  report.ok = std::ranges::none_of(report.checks, [](const CheckItem& check) { return check.level == "fail"; });
  return report;
}

}  // namespace prepare
