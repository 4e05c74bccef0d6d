/*
 * Finds the outside programs the build pipeline needs by searching a tool path built afresh on
 * each call from Homebrew's folders, PATH and the system folders. tool_path joins that search
 * order into a PATH value for children. find_python and rebuild_script_in test candidates on disk
 * in a fixed order of preference. clt_installed runs xcode-select so that find_python can pass
 * over the system stub. brew_command prepares a Homebrew install, without starting it, that gets
 * the same tool path.
 */
#include "tools/tools.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "core/programs.h"
#include "platform/files.h"
#include "platform/programs.h"
#include "platform/utf8.h"

namespace tools {
namespace fs = std::filesystem;
using platform::is_dir;
using platform::is_file;

namespace {

constexpr std::string_view script_in_checkout = "quorvane2-lle/tools/rebuild.py";

// What `xcode-select -p` prints: one folder's path.
constexpr std::size_t folder_max_bytes = 64 * 1024;

// Splits on every colon and keeps empty pieces: "a::b" gives "a", "" and "b", and an empty value
// gives one empty piece.
std::vector<std::string> split_path_variable(std::string_view value) {
  std::vector<std::string> pieces;
  while (true) {
    auto colon = value.find(':');
    pieces.push_back(platform::utf8_lossy(value.substr(0, colon)));
    if (colon == std::string_view::npos) break;
    value.remove_prefix(colon + 1);
  }
  return pieces;
}

std::vector<std::string> tool_folders() {
  const auto& table = platform::programs();
  std::vector<std::string> folders;
  for (const auto& dir : table.brew_bins) folders.push_back(dir.string());
  if (const char* path = std::getenv("PATH")) {
    for (auto& piece : split_path_variable(path)) folders.push_back(std::move(piece));
  }
  for (const auto& dir : table.system_bins) folders.push_back(dir.string());

  // Keeps only the first copy of each folder, so a PATH folder that is also a Homebrew folder
  // stays at Homebrew's earlier place.
  std::vector<std::string> unique;
  for (auto& folder : folders) {
    if (std::find(unique.begin(), unique.end(), folder) == unique.end()) unique.push_back(std::move(folder));
  }
  return unique;
}

// A prefix test on whole components, so /usr/bin2/python3 is not under /usr/bin.
bool lies_under(const fs::path& path, const fs::path& dir) {
  // Empty components are dropped because a trailing slash iterates as an empty last part; without
  // this, "/usr/bin/" would not match "/usr/bin/python3".
  auto skip_empty = [](const fs::path& p) {
    std::vector<fs::path> parts;
    for (const auto& part : p) {
      if (!part.empty()) parts.push_back(part);
    }
    return parts;
  };
  auto path_parts = skip_empty(path);
  auto dir_parts = skip_empty(dir);
  // An empty dir matches nothing, so an unset stub folder never excludes a candidate.
  if (dir_parts.empty() || dir_parts.size() > path_parts.size()) return false;
  return std::equal(dir_parts.begin(), dir_parts.end(), path_parts.begin());
}

std::optional<fs::path> first_on_tool_path(std::string_view name) {
  for (const auto& folder : tool_folders()) {
    fs::path candidate = fs::path(folder) / name;
    if (is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::string tool_path() {
  std::string joined;
  const auto folders = tool_folders();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) joined += ':';
    joined += folders[i];
  }
  return joined;
}

std::optional<fs::path> find_python() {
  const bool clt = clt_installed();
  // Names are tried in this order of preference, each at its first folder on the tool path. When
  // that first hit is the stub and the tools are missing, the next name is tried, not a later
  // folder for the same name.
  for (std::string_view name : {"python3.12", "python3.13", "python3.11", "python3.10", "python3"}) {
    auto candidate = first_on_tool_path(name);
    if (!candidate) continue;
    if (clt || !lies_under(*candidate, platform::programs().clt_stub_dir)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> find_brew() {
  for (const auto& brew : platform::programs().brew) {
    if (is_file(brew)) return brew;
  }
  return std::nullopt;
}

bool clt_installed() {
  auto out = core::command_stdout(platform::Command("xcode-select", {"-p"}), folder_max_bytes);
  if (!out) return false;
  const std::string folder(platform::trim(*out));
  return !folder.empty() && is_dir(folder);
}

platform::Command brew_command(const fs::path& brew, const std::vector<std::string>& packages) {
  std::vector<std::string> args = {"install"};
  args.insert(args.end(), packages.begin(), packages.end());
  platform::Command command(brew.string(), std::move(args));
  command.set_env("PATH", tool_path()).set_env("NONINTERACTIVE", "1").set_env("HOMEBREW_NO_ENV_HINTS", "1");
  command.out = platform::Output::pipe();
  command.err = platform::Output::pipe();
  command.new_process_group = true;
  return command;
}

std::optional<fs::path> rebuild_script_in(const std::optional<fs::path>& resource_dir) {
  std::vector<fs::path> candidates;
  if (const char* repo = std::getenv("QUORVANE2_REPO")) candidates.push_back(fs::path(repo) / script_in_checkout);
  if (const auto& built = platform::programs().build_time_script; !built.empty()) candidates.push_back(built);
  if (resource_dir) candidates.push_back(*resource_dir / "port" / script_in_checkout);

  // The first candidate that is a file wins, even when canonicalising it fails; later candidates
  // are not tried.
  for (const auto& candidate : candidates) {
    if (!is_file(candidate)) continue;
    std::error_code ec;
    auto canonical = fs::canonical(candidate, ec);
    return ec ? candidate : canonical;
  }
  return std::nullopt;
}

}  // namespace tools
