#include "core/open.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/path_arg.h"
#include "core/reaper.h"
#include "platform/process.h"
#include "platform/utf8.h"

namespace core {

namespace {

// The only links the page may hand to the system, tested in this order. The
// repository page has no closing slash so that the page itself passes too.
constexpr std::string_view emulator_site = "https://rpcs3.net/";
constexpr std::string_view package_manager_site = "https://brew.sh/";
constexpr std::string_view console_maker_site = "https://www.playstation.com/";
constexpr std::string_view repository_page = "https://github.com/quorvane2-recomp/quorvane2-recomp";
constexpr std::array<std::string_view, 4> allowed_prefixes = {emulator_site, package_manager_site, console_maker_site,
                                                              repository_page};

/// Starts `open` with one argument and leaves it to run; its end is reaped.
std::expected<void, std::string> start_open(Runtime& runtime, std::string argument) {
  platform::Command command{"open", {std::move(argument)}};
  command.out = platform::Output::inherit();
  command.err = platform::Output::inherit();
  auto child = platform::spawn(command);
  if (!child) return std::unexpected(child.error().text);
  reap_in_background(runtime, child->pid);
  return {};
}

/// The folder holding `path`, if it names one: "a/b" and "a/b/" both give "a".
std::optional<std::filesystem::path> parent_folder(std::filesystem::path path) {
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  if (!path.has_parent_path() || path.parent_path() == path) return std::nullopt;
  return path.parent_path();
}

}  // namespace

std::expected<void, std::string> open_url(Runtime& runtime, const std::string& url) {
  bool allowed = false;
  for (std::string_view prefix : allowed_prefixes) allowed = allowed || url.starts_with(prefix);
  // A NUL byte would cut the link short on its way to the system.
  bool plain =
      url.find('"') == std::string::npos && url.find('\0') == std::string::npos && !platform::has_white_space(url);
  if (!allowed || !plain) return std::unexpected(url + ": not a link this app opens");
  return start_open(runtime, url);
}

std::expected<void, std::string> reveal(Runtime& runtime, const std::string& path) {
  if (auto refused = path_arg(path); !refused) return std::unexpected(std::move(refused).error());
  // Absolute, so `open` never reads the path as an option ("-a" names an application).
  std::filesystem::path target = platform::path_operand(path);
  struct stat info;
  if (::stat(target.c_str(), &info) != 0) {
    if (auto parent = parent_folder(target)) target = *parent;
  }
  return start_open(runtime, target.string());
}

}  // namespace core
