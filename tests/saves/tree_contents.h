#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "testkit.h"

namespace saves_test {

/// What a folder holds: "name=content" for files, "name/" for folders, "name@"
/// for links; empty when it is missing.
inline std::set<std::string> tree(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      names.insert(name + "@");
    } else if (it->is_directory()) {
      names.insert(name + "/");
    } else {
      names.insert(name + "=" + testkit::read_text(it->path()));
    }
  }
  return names;
}

}  // namespace saves_test
