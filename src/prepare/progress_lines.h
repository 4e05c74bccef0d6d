#pragma once

// The windowless setup's progress lines ("progress 0.060 Checking what the
// build needs") and the two filters every output line of its children passes.

#include <optional>
#include <string>
#include <string_view>

namespace prepare {

/// Writes the progress lines of one run and thins them out: the fraction
/// written never goes down, and a line with the same text comes only once the
/// fraction has risen by 0.005 or reached 1.
class Reporter {
 public:
  /// The line to write for this fraction and text, or none when it is thinned out.
  std::optional<std::string> update(double fraction, std::string_view text);
  /// As `update`, but always answers a line (fixed points, failure messages).
  std::string update_always(double fraction, std::string_view text);
  /// The highest fraction seen so far.
  double high() const { return m_high; }

 private:
  std::string m_last_text;
  double m_high = 0;
  double m_last_printed = 0;
  bool m_printed = false;
};

/// The text without terminal colour sequences (ESC "[" ... up to a letter).
std::string strip_esc(std::string_view text);

/// How the windowless setup echoes a child's output line: colours removed,
/// a leading "LOG " dropped, and a line that begins with "progress" in any
/// letter case indented by two blanks, so it is never taken for the setup's own.
std::string log_line(std::string_view line);

}  // namespace prepare
