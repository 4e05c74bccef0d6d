#include "core/open.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string_view>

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
constexpr std::array<std::string_view, 4> allowed_prefixes = {emulator_site, package_manager_site,
                                                              console_maker_site, repository_page};

/// Starts `open` with one argument and leaves it to run; its end is reaped.
std::expected<void, std::string> start_open(std::string argument) {
  platform::Command command{"open", {std::move(argument)}};
  command.out = platform::Output::inherit();
  command.err = platform::Output::inherit();
  auto child = platform::spawn(command);
  if (!child) return std::unexpected(child.error().text);
  platform::reap_later(child->pid);
  return {};
}

}  // namespace

std::expected<void, std::string> open_url(const std::string& url) {
  bool allowed = false;
  for (std::string_view prefix : allowed_prefixes) allowed = allowed || url.starts_with(prefix);
  bool plain = url.find('"') == std::string::npos && !platform::has_white_space(url);
  if (!allowed || !plain) return std::unexpected(url + ": not a link this app opens");
  return start_open(url);
}

std::expected<void, std::string> reveal(const std::string& path) {
  std::filesystem::path target = path;
  struct stat info;
  if (::stat(target.c_str(), &info) != 0 && target.has_parent_path()) target = target.parent_path();
  return start_open(target.string());
}

}  // namespace core

