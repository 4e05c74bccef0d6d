#pragma once

#include <filesystem>

namespace testkit {

/// Makes `folder` the process's current folder until destroyed, so a test can
/// hand out relative paths; the folder before is restored.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& folder) : m_before(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCwd() { std::filesystem::current_path(m_before); }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path m_before;
};

}  // namespace testkit
