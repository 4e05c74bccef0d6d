#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

/// A failure as the user reads it. `text` is complete ("path: No such file or
/// directory", or just the system's text); `sys` keeps the errno when there is one.
struct Error {
  std::string text;
  int sys = 0;

  /// The system's error text alone, e.g. "Permission denied".
  static Error system(int err);
  /// "{path}: {system text}", the form most file failures take; the path reads
  /// as `path_text` shows it.
  static Error at(const std::filesystem::path& path, int err);
  /// "{path}: {reason}" of the cause, its errno kept.
  static Error at(const std::filesystem::path& path, const Error& cause);
  /// A message with no system reason behind it.
  static Error message(std::string text);

  /// The system's text when there is an errno, else the text: the reason without
  /// the path it was found at.
  std::string reason() const;
};

/// The system's text for an errno value (strerror, thread-safe).
std::string system_text(int err);

}  // namespace platform
