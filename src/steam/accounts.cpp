/*
 * Finds the Steam accounts on this Mac by listing the numbered folders under Steam's userdata
 * folder that hold a config folder.
 */
#include "steam/accounts.h"

#include <algorithm>
#include <system_error>

#include "core/paths.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace steam {
namespace fs = std::filesystem;

namespace {

bool is_account_name(const std::string& name) {
  // Only non-empty, all-digit names other than "0" pass: "12345" is accepted, while "0", "" and
  // "12a" are not.
  return !name.empty() && name != "0" && std::ranges::all_of(name, [](char ch) { return ch >= '0' && ch <= '9'; });
}

}  // namespace

fs::path steam_dir() { return core::home_dir() / "Library/Application Support/Steam"; }

std::vector<User> users(const fs::path& steam) {
  std::vector<User> found;
  std::error_code ec;
  fs::directory_iterator it(steam / "userdata", ec);
  // A read error ends the listing quietly, keeping whatever was found; an unreadable userdata
  // folder gives an empty list.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = platform::path_text(it->path().filename());
    fs::path config = it->path() / "config";
    if (is_account_name(name) && platform::is_dir(config)) found.push_back(User{std::move(name), std::move(config)});
  }
  // Sorting is by id as text, so "100" comes before "99".
  std::ranges::stable_sort(found, {}, &User::id);
  return found;
}

}  // namespace steam
