/*
 * Builds the plain-text system report. system_info appends "key: value" lines through add_fact,
 * which drops empty values. It runs sw_vers, sysctl and system_profiler for the machine facts and
 * takes the install facts from the caller's InstallInfo. It then lists the environment with each
 * value shell-quoted and replaces the home folder's text with "~" across the whole result.
 * gpu_list turns system_profiler's JSON into the graphics line.
 */
#include "report/system_info.h"

#include <string_view>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/paths.h"
#include "core/programs.h"
#include "game_install/install.h"
#include "platform/json.h"
#include "platform/process.h"
#include "platform/programs.h"
#include "platform/utf8.h"
#include "report/home.h"
#include "report/numbers.h"

namespace report {
namespace {

using platform::Json;

// Written directly rather than through add_fact, so the launcher line appears in every report.
constexpr std::string_view launcher_version = "0.1.0";

// system_profiler's report on the graphics: a few KiB, even with many displays.
constexpr std::size_t profile_max_bytes = 4 * 1024 * 1024;

// Missing keys and non-objects yield a reference to one static null value that lives for the whole
// program, so lookups can be chained, as in member(member(x, "a"), "b"), without checks in
// between.
const Json& member(const Json& value, std::string_view key) {
  static const Json absent;
  if (!value.is_object()) return absent;
  const auto it = value.find(key);
  return it == value.end() ? absent : *it;
}

void add_fact(std::string& text, std::string_view key, std::string_view value) {
  // An empty value writes no line, so a fact whose source produced no text is left out instead of
  // shown blank.
  if (!value.empty()) text += fmt::format("{}: {}\n", key, value);
}

std::string memory_value() {
  // A zero or unparsable answer gives "", which add_fact then skips.
  const auto bytes = parse_u64(core::command_line("sysctl", "-n", "hw.memsize"));
  if (!bytes || *bytes == 0) return "";
  // Shifting by 30 divides by 2^30 and truncates: 17179869184 bytes gives "16 GB", and 1.5 GiB
  // gives "1 GB".
  return fmt::format("{} GB", *bytes >> 30);
}

/// Every occurrence of the home folder's text replaced by "~", when that text is longer than one byte.
std::string home_shortened(std::string text) {
  const std::string home = platform::path_text(core::home_dir());
  // A one-byte home such as "/" would turn every slash of the report into "~", so it is left
  // alone.
  if (home.size() <= 1) return text;
  return tilde_home(text, home);
}

}  // namespace

// Missing output, JSON that fails strict parsing, or a missing SPDisplaysDataType array all give
// "", so no gpu line is written. Entries without a string sppci_model are skipped, and the core
// count is added only when it is a string: model "M" with cores "10" gives "M (10 cores)".
std::string gpu_list(const std::optional<std::string>& profiler_output) {
  if (!profiler_output) return "";
  auto report = platform::parse_strict(*profiler_output);
  if (!report) return "";
  const Json& displays = member(*report, "SPDisplaysDataType");
  if (!displays.is_array()) return "";
  std::string list;
  for (const Json& display : displays) {
    const Json& model = member(display, "sppci_model");
    if (!model.is_string()) continue;
    const Json& cores = member(display, "sppci_cores");
    if (!list.empty()) list += ", ";
    list += cores.is_string() ? fmt::format("{} ({} cores)", model.get<std::string>(), cores.get<std::string>())
                              : model.get<std::string>();
  }
  return list;
}

std::string system_info(const game_install::InstallInfo& install, const core::EnvPairs& env, std::uint64_t start) {
  std::string text;
  add_fact(text, "report", core::utc_text(start));
  text += fmt::format("launcher: {}\n", launcher_version);
  add_fact(text, "os", fmt::format("{} {}", "macos", "aarch64"));
  add_fact(text, "macos",
           fmt::format("{} ({})", core::command_line("sw_vers", "-productVersion"),
                       core::command_line("sw_vers", "-buildVersion")));
  add_fact(text, "model", core::command_line("sysctl", "-n", "hw.model"));
  add_fact(text, "cpu", core::command_line("sysctl", "-n", "machdep.cpu.brand_string"));
  add_fact(text, "memory", memory_value());
  // The output is capped at profile_max_bytes; a failed run reaches gpu_list as nullopt and leaves
  // no gpu line.
  platform::Command profiler(platform::programs().system_profiler.string(), {"SPDisplaysDataType", "-json"});
  add_fact(text, "gpu", gpu_list(core::command_stdout(std::move(profiler), profile_max_bytes)));
  // Trimming drops the stray space when the title or version is empty; with both empty, no line is
  // written.
  add_fact(text, "game", platform::trim(fmt::format("{} {}", install.title, install.app_ver)));
  add_fact(text, "install", install.layout);
  add_fact(text, "built", install.built_at);
  add_fact(text, "port commit", install.port_commit);
  add_fact(text, "toolkit commit", install.toolkit_commit);

  text += "\nenvironment given to run.sh:\n";
  // Each variable is indented by two spaces, and its value is shell-quoted so spaces and quotes
  // are shown unambiguously.
  for (const auto& [name, value] : env) text += fmt::format("  {}={}\n", name, core::shell_quote(value));
  // Shortening runs last, over the whole text, so home paths inside environment values become "~"
  // as well.
  return home_shortened(std::move(text));
}

}  // namespace report
