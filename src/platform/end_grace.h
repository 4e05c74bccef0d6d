#pragma once

#include <chrono>
#include <optional>

namespace platform {

/// The time a child's output is still read once the child has ended. What the
/// child wrote before its end is in the pipe by then and read within moments;
/// the grace only bounds the wait for a process the child left running (a
/// build server, a compiler cache) that inherited the stream and may hold it
/// open for hours. One per reading of a child's output.
class EndGrace {
 public:
  static constexpr std::chrono::milliseconds length{2000};

  /// How long the next wait for output may last: `longest`, or less when the
  /// grace ends sooner; nullopt once the grace is over. The grace begins at the
  /// first call told that the writer has ended.
  std::optional<std::chrono::milliseconds> next_wait(bool writer_ended, std::chrono::milliseconds longest);

 private:
  std::optional<std::chrono::steady_clock::time_point> m_end;
};

}  // namespace platform
