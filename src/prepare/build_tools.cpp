/*
 * Runs the setup's build tools step. It takes the prereq report, installs any missing Homebrew
 * packages through brew with brew's output echoed, takes the report again, and maps whatever still
 * fails to one Failure value. Progress and failure lines both pass through the Reporter before
 * reaching Out, so the progress line and the text log stay in step. A missing Homebrew, a failed
 * install, a report error and failing checks each end the step with one failure message.
 */
#include "prepare/build_tools.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/reaper.h"
#include "platform/process.h"
#include "prepare/prereqs.h"
#include "tools/tools.h"

namespace prepare {
namespace {

// At most this many of brew's last output lines are kept, to judge after a failed install whether
// the output looks offline.
constexpr std::size_t brew_tail_lines = 200;
constexpr std::string_view package_manager_site = "https://brew.sh";
constexpr std::string_view emulator_site = "https://rpcs3.net";

/// Runs Homebrew for the packages, echoing its output; none when it succeeded.
std::optional<Failure> brew_install(Out& out, Reporter& reporter, core::Runtime& runtime,
                                    const std::filesystem::path& brew, const std::vector<std::string>& packages) {
  say_progress(out, reporter, 0.03, "Installing the build tools with Homebrew");
  out.say(fmt::format("$ brew install {}", fmt::join(packages, " ")));
  auto child = platform::spawn(tools::brew_command(brew, packages));
  if (!child) {
    say_failure(out, reporter, fmt::format("Homebrew wouldn't start: {}", child.error().text));
    return Failure::launcher;
  }
  // If the output can't be read, the child is already running, so it is handed to a reaper instead
  // of being waited for here.
  auto lines = child_lines(*child, runtime);
  if (!lines) {
    core::reap_in_background(runtime, child->pid);
    say_failure(out, reporter, fmt::format("Homebrew wouldn't start: {}", lines.error()));
    return Failure::launcher;
  }
  std::deque<std::string> tail;
  std::string line;
  while (lines->next(line, std::nullopt) == ChildLines::Got::line) {
    std::string echo = log_line(line);
    out.say(echo);
    tail.push_back(std::move(echo));
    // A sliding window: the 201st line drops the oldest, so memory stays bounded however much brew
    // prints.
    if (tail.size() > brew_tail_lines) tail.pop_front();
  }
  // Only a zero exit status counts as installed.
  if (platform::wait_exit(child->pid) == 0) return std::nullopt;
  say_failure(out, reporter,
              fmt::format("Homebrew couldn't install {}: run brew install {} in Terminal to see why.",
                          fmt::join(packages, ", "), fmt::join(packages, " ")));
  // Offline-looking output makes this a download failure; any other failed install counts as
  // missing packages.
  return looks_offline({tail.begin(), tail.end()}) ? Failure::download : Failure::missing;
}

// A missing RPCS3 or firmware takes precedence over the individual checks, each with its own
// instructions. Otherwise the failing checks are joined as "name: message; name: message".
std::string missing_message(const Prereqs& report, const std::vector<CheckItem>& failing) {
  if (report.rpcs3_missing) {
    return fmt::format(
        "RPCS3 isn't set up: install it from {} and run it once (with the PS3 firmware: File > Install Firmware), "
        "then set the game up again.",
        emulator_site);
  }
  if (report.firmware_missing) {
    return "The PS3 firmware isn't in RPCS3: install it there (File > Install Firmware, Sony's PS3UPDAT.PUP), then "
           "set the game up again.";
  }
  std::vector<std::string> parts;
  for (const auto& check : failing) parts.push_back(fmt::format("{}: {}", check.name, check.message));
  return fmt::format("{}", fmt::join(parts, "; "));
}

}  // namespace

void say_progress(Out& out, Reporter& reporter, double fraction, std::string_view text) {
  // Only lines the reporter hands back are written; when it answers none, Out gets nothing.
  if (auto line = reporter.update(fraction, text)) out.say(*line);
}

void say_failure(Out& out, Reporter& reporter, std::string_view message) {
  out.say(reporter.update_always(reporter.high(), message));
}

std::optional<Failure> build_tools(Out& out, Reporter& reporter, core::Runtime& runtime,
                                   const std::filesystem::path& script) {
  say_progress(out, reporter, 0.02, "Checking the build tools");
  Prereqs report = prereqs(script);

  // Only Homebrew packages are installed here; any other failing checks are left for the report
  // below.
  if (!report.brew_missing.empty()) {
    const auto& packages = report.brew_missing;
    auto brew = tools::find_brew();
    if (!brew) {
      say_failure(
          out, reporter,
          fmt::format("The build tools ({}) come from Homebrew: install it from {}, then set the game up again.",
                      fmt::join(packages, ", "), package_manager_site));
      return Failure::missing;
    }
    if (auto failed = brew_install(out, reporter, runtime, *brew, packages)) return failed;
    // The report is taken again, so the checks below see the packages just installed.
    report = prereqs(script);
  }

  // A report error is looked at only after the install attempt, because the second report replaces
  // the first.
  if (report.error) {
    say_failure(out, reporter, fmt::format("The build tools couldn't be checked: {}", *report.error));
    return Failure::launcher;
  }
  std::vector<CheckItem> failing;
  for (const auto& check : report.checks) {
    if (check.level == "fail") failing.push_back(check);
  }
  if (failing.empty()) return std::nullopt;
  for (const auto& check : failing) out.say(fmt::format("missing: {}: {}", check.name, check.message));
  say_failure(out, reporter, missing_message(report, failing));
  // A failing "patch" check is reported as the launcher's failure rather than as something missing
  // for the user to install.
  const bool patch = std::ranges::any_of(failing, [](const CheckItem& check) { return check.name == "patch"; });
  return patch ? Failure::launcher : Failure::missing;
}

}  // namespace prepare
