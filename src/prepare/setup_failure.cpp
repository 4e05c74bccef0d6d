/*
 * Maps each setup failure class to a process exit code and a closing sentence, and classifies a
 * failed rebuild script. classify uses the script's exit status, the names of its failing checks,
 * the step it failed in and its last output lines. Status 2 is sorted by the failing check names
 * alone. Any other status is sorted by stage, with the lowered tail text scanned for network signs
 * or copy-version phrases. looks_offline and classify both go through lowered_lines, so every
 * match ignores ASCII case.
 */
#include "prepare/setup_failure.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace prepare {
namespace {

// RPCS3's own label of the menu item that installs packages.
constexpr std::string_view install_packages_item = "Install Packages/Raps/Edats";
constexpr std::string_view package_manager_site_name = "brew.sh";

// Lowercase substrings whose presence anywhere in the joined tail marks a network failure; they
// must stay lowercase because the text they are matched against is lowered first.
constexpr std::array<std::string_view, 11> offline_signs{
    "could not resolve host",         "failed to connect",      "unable to access",
    "connection timed out",           "network is unreachable", "temporary failure in name resolution",
    "nodename nor servname",          "newconnectionerror",     "connection broken",
    "no matching distribution found", "could not download"};

// Joins the lines with LF and lowers only the ASCII letters A to Z; every other byte, including
// multibyte UTF-8, passes unchanged. No lines gives an empty string, which matches no sign.
std::string lowered_lines(const std::vector<std::string>& lines) {
  std::string text = fmt::format("{}", fmt::join(lines, "\n"));
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

// Offsets the enumerators by 39, so copy (1) gives 40 and launcher (7) gives 46; prepare_main
// returns before calling this for Failure{0}.
int exit_code(Failure failure) { return static_cast<int>(failure) + 39; }

std::string closing_text(Failure failure) {
  switch (failure) {
    case Failure::copy:
      return fmt::format(
          "Your copy isn't one this port builds from: it needs your own quORVANE 2 from the PlayStation Store "
          "(QZRV41729) with its 1.03 update, as RPCS3 installed it (the QZRV41729 folder in dev_hdd0/game). "
          "Version 01.00: install the 1.03 update in RPCS3 first (File > {}, the update's .pkg). The disc release "
          "doesn't work yet. Pick it again on the game's page.",
          install_packages_item);
    case Failure::missing:
      return fmt::format(
          "Your Mac needs something first: Apple's Command Line Tools (their installer opened: finish it), "
          "Homebrew ({}) for the build tools, RPCS3 with the PS3 firmware installed, or more free disk space. "
          "The setup's last lines say which; then set the game up again.",
          package_manager_site_name);
    case Failure::download:
      return "Couldn't download what the build needs (the toolkit from GitHub, its Python packages or the build "
             "tools). Check the internet connection and set the game up again.";
    case Failure::build:
      return "Building the game failed. Set it up again: it continues where it stopped. setup.log in the logs "
             "folder says why.";
    case Failure::busy:
      return "quORVANE 2 is already running, or another setup or rebuild of it is. Close it or wait for it, then "
             "try again.";
    // not_built has no sentence, so its closing line ends right after "Exit code 45: ".
    case Failure::not_built: return "";
    case Failure::launcher:
      return "The quORVANE 2 launcher couldn't do it. Open the launcher itself (Advanced > Install / rebuild) to "
             "see why.";
  }
  // Reached only for a value outside the enumerators, such as Failure{0}.
  return "";
}

bool looks_offline(const std::vector<std::string>& lines) {
  const std::string text = lowered_lines(lines);
  return std::ranges::any_of(offline_signs, [&](std::string_view sign) { return text.contains(sign); });
}

Failure classify(int status, const std::vector<std::string>& missing, const std::optional<std::string>& stage,
                 const std::vector<std::string>& tail) {
  // Status 2 ignores stage and tail. With no failing check names recorded, the failure is put on
  // the launcher.
  if (status == 2) {
    if (missing.empty()) return Failure::launcher;
    // "game" wins over every other name: failing checks of game and toolkit give copy.
    if (contains(missing, "game")) return Failure::copy;
    // These check names give launcher rather than missing; any other name, such as a tool or disk
    // space check, gives missing.
    if (contains(missing, "patch") || contains(missing, "toolkit") || contains(missing, "out")) {
      return Failure::launcher;
    }
    return Failure::missing;
  }
  // Only these two steps are scanned for network signs: an offline sign in the tail makes it a
  // download failure, otherwise a build failure.
  if (stage == "toolkit" || stage == "venv") return looks_offline(tail) ? Failure::download : Failure::build;
  if (stage == "game") {
    const std::string text = lowered_lines(tail);
    // During the game step, either of two copy-version phrases in the tail makes it a copy failure
    // instead of a build failure.
    return text.contains("app_ver") || text.contains("not qzrv41729") ? Failure::copy : Failure::build;
  }
  // Any other stage, or no stage at all, counts as a build failure.
  return Failure::build;
}

}  // namespace prepare
