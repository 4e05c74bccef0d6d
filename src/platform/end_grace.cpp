/*
 * Caps each wait for a child's output by a grace deadline that starts once the writer has ended.
 */
#include "platform/end_grace.h"

#include <algorithm>

namespace platform {

std::optional<std::chrono::milliseconds> EndGrace::next_wait(bool writer_ended, std::chrono::milliseconds longest) {
  if (!writer_ended) return longest;
  const auto now = std::chrono::steady_clock::now();
  if (!m_end) m_end = now + length;
  if (now >= *m_end) return std::nullopt;
  // ceil turns a leftover of 0.3 ms into a 1 ms wait rather than a zero one.
  return std::min(longest, std::chrono::ceil<std::chrono::milliseconds>(*m_end - now));
}

}  // namespace platform
