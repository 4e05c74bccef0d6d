#pragma once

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
  /// "{context}: {system text}", the form most file failures take.
  static Error at(std::string_view context, int err);
  /// A message with no system reason behind it.
  static Error message(std::string text);

  /// A copy with "{context}: " put before the text.
  Error prefixed(std::string_view context) const;
};

/// The system's text for an errno value (strerror, thread-safe).
std::string system_text(int err);

}  // namespace platform
