/*
 * One process-wide Programs table, default-built on first use; set_programs replaces it whole.
 */
#include "platform/programs.h"

namespace platform {

namespace {

Programs& table() {
  static Programs programs;
  return programs;
}

}  // namespace

const Programs& programs() { return table(); }

void set_programs(Programs replacement) { table() = std::move(replacement); }

// sh, system_bins and clt_stub_dir keep their defaults; brew and brew_bins become single entries.
Programs programs_in(const std::filesystem::path& dir) {
  Programs table;
  table.ps = dir / "ps";
  table.osascript = dir / "osascript";
  table.system_profiler = dir / "system_profiler";
  table.brew = {dir / "brew"};
  table.brew_bins = {dir};
  return table;
}

}  // namespace platform
