#pragma once

// The windowless setup's output: every line to standard output and to the
// setup log, and the lines of a child (the rebuild script, Homebrew) read on
// threads of the run time into one channel.

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channel.h"
#include "platform/process.h"
#include "platform/unique_fd.h"

namespace core {
class Runtime;
}

namespace prepare {

/// data folder/"logs"/"setup.log".
std::filesystem::path setup_log_path();

/// The output writer of one windowless setup. Until `open_log` is called the
/// lines go to standard output only and are held back, so that only a run
/// holding the setup lock empties and writes the log.
class Out {
 public:
  /// Writes the text and a line break to standard output (flushed) and to the log.
  void say(std::string_view text);
  /// Creates or empties the setup log and writes the held lines into it. When
  /// that fails the run goes on without a log.
  void open_log();

 private:
  std::mutex m_mutex;
  platform::UniqueFd m_log;
  bool m_holding = true;
  std::vector<std::string> m_held;
};

/// The receiving end of a child's lines: standard output as it is, standard
/// error with "LOG " in front.
class ChildLines {
 public:
  enum class Got { line, timeout, ended };

  /// Waits for the next line, without a limit when `timeout` is none. `ended`
  /// once both readers have stopped and every line has been taken.
  Got next(std::string& line, std::optional<std::chrono::milliseconds> timeout);

 private:
  friend std::expected<ChildLines, std::string> child_lines(platform::Child& child, core::Runtime& runtime);
  // A reader sends nullopt when it stops.
  std::shared_ptr<platform::Channel<std::optional<std::string>>> m_channel;
  int m_readers = 0;
};

/// Starts a reader on a thread of `runtime` for each piped stream of the child
/// and takes over its pipe ends. Lines end at LF (a CR before it dropped); bytes
/// that are not UTF-8 become U+FFFD. Once the child has ended, the readers read
/// on for `platform::LineReader::end_grace` at most, then close their ends, so
/// a helper the child left running with its output (a build server) cannot
/// hold up the caller; the child is not reaped. Once the run time begins to
/// end, the readers stop as if their streams had ended, so a child that keeps
/// its output open cannot hold up that end. Fails when a thread cannot be started.
std::expected<ChildLines, std::string> child_lines(platform::Child& child, core::Runtime& runtime);

}  // namespace prepare
