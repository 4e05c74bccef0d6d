/*
 * Starts the two setup helpers the page offers and lets the page stop the Homebrew one.
 * install_clt starts xcode-select and hands the child's id to a background reaper without waiting.
 * install_brew first checks its package list, then takes the setup_pid lock and starts brew
 * through start_with_events, handing it the locked slot and a reset of setup_pid. cancel_setup
 * takes the same lock, so it sees either no install or one whose id is already stored.
 */
#include "prepare/installs.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>

#include "core/app_state.h"
#include "core/reaper.h"
#include "core/shell.h"
#include "core/watched_child.h"
#include "platform/process.h"
#include "prepare/child_events.h"
#include "tools/tools.h"

namespace prepare {
namespace {

// The same six names that prereqs can put into brewMissing, compared exactly, so a version suffix
// or any other spelling is refused.
constexpr std::array<std::string_view, 6> allowed_packages{"sdl2",    "cmake",       "ninja",
                                                           "glslang", "python@3.12", "spirv-cross"};

// Output goes out as setup_line and the end as setup_exit; the empty third field leaves standard
// error unmarked, unlike the rebuild's "LOG ".
constexpr ChildEvents setup_events{core::events::setup_line, core::events::setup_exit, ""};

}  // namespace

bool installable(std::string_view package) {
  return std::ranges::find(allowed_packages, package) != allowed_packages.end();
}

std::expected<void, std::string> install_clt(core::Runtime& runtime) {
  platform::Command installer("xcode-select", {"--install"});
  auto child = platform::spawn(installer);
  if (!child) return std::unexpected(fmt::format("xcode-select: {}", child.error().text));
  core::reap_in_background(runtime, child->pid);
  return {};
}

std::expected<void, std::string> install_brew(core::App& app, const std::vector<std::string>& packages) {
  // The list is checked before Homebrew is looked up and before the lock is taken, so a bad list
  // is refused without touching setup_pid.
  if (packages.empty()) return std::unexpected(std::string("nothing to install"));
  for (const auto& package : packages) {
    if (!installable(package)) return std::unexpected(fmt::format("{}: not a package this app installs", package));
  }
  auto brew = tools::find_brew();
  if (!brew) return std::unexpected(std::string("Homebrew not found"));

  // Held from the test until the id is stored, so two installs never both start.
  auto setup = app.state.setup_pid.lock();
  if (setup->has_value()) return std::unexpected(std::string("an install is already running"));
  auto announce = [&] {
    app.shell.emit(core::events::setup_line, fmt::format("$ brew install {}", fmt::join(packages, " ")));
  };
  // Resets setup_pid to none; start_with_events receives it together with the locked slot.
  auto clear = [&state = app.state] { state.setup_pid.set(std::nullopt); };
  return start_with_events(app, *setup, clear, tools::brew_command(*brew, packages), setup_events, announce);
}

void cancel_setup(core::App& app) {
  auto setup = app.state.setup_pid.lock();
  // kill_tree gets the stored id while the lock is held, so the id cannot be cleared or replaced
  // in between.
  if (setup->has_value()) core::kill_tree(**setup);
}

}  // namespace prepare
