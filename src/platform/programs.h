#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

/// Fixed paths the launcher uses in production. Tests point them into a
/// temporary folder with `set_programs`; production code only reads them.
struct Programs {
  std::filesystem::path ps = "/bin/ps";
  std::filesystem::path sh = "/bin/sh";
  std::filesystem::path osascript = "/usr/bin/osascript";
  std::filesystem::path system_profiler = "/usr/sbin/system_profiler";
  /// Homebrew's executables, in the order they are tried.
  std::vector<std::filesystem::path> brew = {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"};
  /// Folders that hold Homebrew's programs, in search-path order.
  std::vector<std::filesystem::path> brew_bins = {"/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin"};
  /// The system's own binary folders, searched last.
  std::vector<std::filesystem::path> system_bins = {"/usr/bin", "/bin", "/usr/sbin", "/sbin"};
  /// The rebuild script the build knew about; empty unless the build sets it.
  std::filesystem::path build_time_script;
  /// The folder whose Python is only Apple's installer stub until the Command
  /// Line Tools are present.
  std::filesystem::path clt_stub_dir = "/usr/bin";
};

/// The table in force (process-wide; safe to read from any thread).
const Programs& programs();

/// Replaces the table; for tests, before any thread reads it.
void set_programs(Programs table);

/// The table with every absolute program path pointing into `dir` (dir/ps,
/// dir/osascript, dir/brew, ...), where tests put their fakes.
Programs programs_in(const std::filesystem::path& dir);

}  // namespace platform
