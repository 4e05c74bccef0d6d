#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace steam {

/// One Steam account that has signed in on this computer.
struct User {
  /// Its folder name under "userdata": ASCII digits, never "0".
  std::string id;
  /// That folder's "config" folder.
  std::filesystem::path config;

  bool operator==(const User&) const = default;
};

/// Steam's folder: the home folder joined with "Library/Application Support/Steam".
std::filesystem::path steam_dir();

/// The accounts in `steam`/userdata that have a config folder (a link to a
/// folder counts), sorted by id as text. Empty when the folder cannot be read.
std::vector<User> users(const std::filesystem::path& steam);

}  // namespace steam
