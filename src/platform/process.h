#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace platform {

/// Where a child's output stream goes.
struct Output {
  enum class Kind { discard, pipe, inherit, file };
  Kind kind = Kind::discard;
  int fd = -1;  // for Kind::file: an open descriptor, duplicated into the child

  static Output discard() { return {Kind::discard, -1}; }
  static Output pipe() { return {Kind::pipe, -1}; }
  static Output inherit() { return {Kind::inherit, -1}; }
  static Output file(int fd) { return {Kind::file, fd}; }
};

/// A program to run, with its arguments one by one; never a shell string.
struct Command {
  std::string program;  // a bare name is looked up on the PATH the child gets
  std::vector<std::string> args;
  /// Environment changes applied in order over the launcher's own environment:
  /// a value sets the variable, nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::optional<std::filesystem::path> cwd;
  Output out = Output::discard();
  Output err = Output::discard();
  bool new_process_group = false;  // the child leads a group of its own (pgid == pid)

  Command() = default;
  Command(std::string prog, std::vector<std::string> arguments = {})
      : program(std::move(prog)), args(std::move(arguments)) {}
  Command& set_env(std::string name, std::string value);
  Command& unset_env(std::string name);
};

/// A path from outside as a program's argument: absolute (a relative one joined
/// to the current folder), so that no program can take it for an option. Empty
/// text names nothing and stays empty.
std::string path_operand(const std::filesystem::path& path);

/// A started child. Standard input is always closed (/dev/null), and the child
/// holds no descriptor of ours but its three standard streams. The pipe ends
/// are close-on-exec and owned by the caller (close them when done).
struct Child {
  pid_t pid = -1;
  int out = -1;  // read end when Output::pipe
  int err = -1;
};

/// Starts the command. Children get the default SIGPIPE action and an empty
/// signal mask. Fails with the system's error text when it cannot start, and
/// with "Invalid argument" when a text of the command holds a NUL byte.
std::expected<Child, Error> spawn(const Command& command);

/// Waits for the child: its exit code, or -1 for a signal, a stopped process or a failed wait.
int wait_exit(pid_t pid);

/// Waits until the child has ended without reaping it: until it is reaped its
/// process id, and so its group id, cannot be given to another program.
/// Answers false when the wait failed.
bool wait_ended(pid_t pid);

/// `wait_ended`, looking again every few tens of milliseconds, that gives up as
/// soon as `stop` is requested. Answers whether the child has ended; false also
/// when the wait failed.
bool wait_ended_unless_stopped(pid_t pid, std::stop_token stop);

/// Reaps the child (waiting for it when needed): its raw wait status, or
/// nullopt when the wait failed.
std::optional<int> reap(pid_t pid);

/// The exit code in a raw wait status: -1 unless the process exited normally.
int exit_code(int status);

/// Reaps the child once it has ended, looking again every few tens of
/// milliseconds, and gives up as soon as `stop` is requested: a child still
/// running then stays unreaped. Its raw wait status, or nullopt when stopped
/// first or when the wait failed.
std::optional<int> reap_unless_stopped(pid_t pid, std::stop_token stop);

/// Signals a whole process group with kill(2) on the negative group id.
/// Never runs the kill program (on Debian `kill -TERM -1234` signals everything).
std::expected<void, Error> signal_group(pid_t pgid, int signal);

/// The result of running a command to its end with both streams captured.
struct Captured {
  int code = -1;  // as wait_exit
  std::string out;
  std::string err;
  bool too_long = false;   // a stream passed the bound: the child was killed if it still ran, that stream cut there
  bool timed_out = false;  // the deadline passed before the child ended: it was killed
};

/// What a captured stream does once it brings more than the bound.
enum class PastBound {
  end_run,    // the run ends at once (`too_long`), the stream cut at the bound
  keep_tail,  // the run goes on; the stream keeps its last `max_bytes` bytes
};

struct CaptureOptions {
  PastBound past_bound = PastBound::end_run;
  /// How long the child may run. Past it the child is killed (SIGKILL), with
  /// its whole process group when it leads one (`new_process_group`), and
  /// `timed_out` set. Without one the child is waited for however long it runs.
  std::optional<std::chrono::milliseconds> deadline;
};

/// Runs the command to completion, capturing what `out`/`err` pipe (other kinds
/// are honoured as given). Once the child has ended, the pipes are read for
/// `EndGrace::length` at most, then closed, so a helper the child left running
/// that holds them (a build server) holds up nothing; the helper is left
/// alone. Each stream is held to `max_bytes` as `options.past_bound` says: a
/// run that ends there kills a child that still runs (SIGKILL). Either way
/// the child is reaped. Fails only when the program cannot be started.
std::expected<Captured, Error> run_capture(Command command, std::size_t max_bytes, CaptureOptions options = {});

/// Runs the command to completion and answers its exit code as wait_exit.
std::expected<int, Error> run_wait(const Command& command);

/// Replaces this process with the command (direct play), which gets only the
/// three standard streams of all our descriptors. Returns only on failure,
/// with the process as it was.
Error exec_replace(const Command& command);

}  // namespace platform
