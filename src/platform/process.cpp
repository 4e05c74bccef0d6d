#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/end_grace.h"
#include "platform/process_os.h"

extern char** environ;

namespace platform {

namespace {

// How often a child whose end nothing else tells of is looked at.
constexpr auto look_interval = std::chrono::milliseconds(50);

/// Waits one `look_interval`, or less once `stop` is requested.
void pause_unless_stopped(const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any stopped;
  std::unique_lock lock(mutex);
  stopped.wait_for(lock, stop, look_interval, [] { return false; });
}

/// waitid for the child's end without reaping it, again after a signal: 0, or -1 with errno.
int ended_unreaped(pid_t pid, int flags, siginfo_t& info) {
  int rc;
  do {
    rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | flags);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

enum class Look { running, ended, failed };

/// Whether the child has ended, without waiting and without reaping it.
Look look_for_end(pid_t pid) {
  siginfo_t info{};
  if (ended_unreaped(pid, WNOHANG, info) < 0) return Look::failed;
  // Without an ended child the call leaves `info.si_pid` zero.
  return info.si_pid != 0 ? Look::ended : Look::running;
}

/// Whether the "NAME=value" entry sets `name`.
bool sets(const std::string& entry, std::string_view name) {
  return entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name);
}

/// The child's environment: ours with the command's changes applied in order.
std::vector<std::string> child_environment(const Command& command) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  for (const auto& [name, value] : command.env) {
    std::erase_if(entries, [&](const std::string& entry) { return sets(entry, name); });
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

/// The program name followed by the command's arguments.
std::vector<std::string> argv_texts(const Command& command) {
  std::vector<std::string> texts{command.program};
  texts.insert(texts.end(), command.args.begin(), command.args.end());
  return texts;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  list.reserve(texts.size() + 1);
  for (auto& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

std::optional<std::string> lookup(const std::vector<std::string>& env, std::string_view name) {
  for (const auto& entry : env) {
    if (sets(entry, name)) return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

bool is_executable_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

/// The program's path: as given when it holds a slash, else the first match on
/// the PATH the child gets (an empty entry is the current folder).
std::expected<std::string, Error> resolve_program(const std::string& program, const std::vector<std::string>& env) {
  if (program.empty()) return std::unexpected(Error::system(ENOENT));
  if (program.find('/') != std::string::npos) return program;
  std::string search = lookup(env, "PATH").value_or("/usr/bin:/bin");
  int err = ENOENT;
  std::size_t start = 0;
  while (start <= search.size()) {
    std::size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    std::string dir = search.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (is_executable_file(candidate)) return candidate;
    if (::access(candidate.c_str(), F_OK) == 0) err = EACCES;
    start = end + 1;
  }
  return std::unexpected(Error::system(err));
}

/// Whether any text the child gets holds a NUL byte: the system would read it
/// only up to there and run something other than what was asked.
bool holds_nul(const Command& command) {
  auto has_nul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
  if (has_nul(command.program) || std::ranges::any_of(command.args, has_nul)) return true;
  for (const auto& [name, value] : command.env) {
    if (has_nul(name) || (value && has_nul(*value))) return true;
  }
  return command.cwd && has_nul(command.cwd->native());
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

/// Spawn attributes and file actions, released when the spawn is done.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

/// Routes one output stream of the child; for a pipe, `read_end` and
/// `write_end` receive the close-on-exec pipe (the parent closes the write end).
int route_output(SpawnSetup& setup, const Output& output, int target, int& read_end, int& write_end) {
  switch (output.kind) {
    case Output::Kind::discard:
      return posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", O_WRONLY, 0);
    case Output::Kind::inherit: return os::keep_inherited(&setup.actions, target);
    case Output::Kind::file: return posix_spawn_file_actions_adddup2(&setup.actions, output.fd, target);
    case Output::Kind::pipe: {
      int ends[2];
      if (int err = os::cloexec_pipe(ends)) return err;
      read_end = ends[0];
      write_end = ends[1];
      return posix_spawn_file_actions_adddup2(&setup.actions, write_end, target);
    }
  }
  return EINVAL;
}

/// The open descriptors above the standard streams.
std::vector<int> open_descriptors() {
  std::vector<int> fds;
  if (DIR* dir = ::opendir("/dev/fd")) {
    const int listing = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && fd > 2 && fd != listing) fds.push_back(static_cast<int>(fd));
    }
    ::closedir(dir);
    return fds;
  }
  // Nothing to list them: try every number up to the limit.
  const long limit = std::min(::sysconf(_SC_OPEN_MAX), 1L << 20);
  for (int fd = 3; fd < limit; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) fds.push_back(fd);
  }
  return fds;
}

/// Marks every descriptor above the standard streams close-on-exec, so that
/// none reaches the program that takes this process's place; answers those
/// that were not, for a failed exec to put back.
std::vector<int> close_all_on_exec() {
  std::vector<int> marked;
  for (int fd : open_descriptors()) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC) && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0) marked.push_back(fd);
  }
  return marked;
}

/// The time left until `then`, in whole milliseconds; none once it is past.
std::chrono::milliseconds until(std::chrono::steady_clock::time_point then) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(then - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

/// Keeps only the last `max_bytes` bytes of the text.
void keep_last(std::string& text, std::size_t max_bytes) {
  if (text.size() > max_bytes) text.erase(0, text.size() - max_bytes);
}

/// Holds a captured stream that grew to its bound, as `past_bound` says;
/// answers whether that ends the run.
bool hold_to_bound(std::string& stream, std::size_t max_bytes, PastBound past_bound) {
  if (past_bound == PastBound::keep_tail) {
    // Cut only once it holds twice the bound, so a flood moves each byte at most twice.
    if (stream.size() > 2 * max_bytes) keep_last(stream, max_bytes);
    return false;
  }
  if (stream.size() <= max_bytes) return false;
  stream.resize(max_bytes);
  return true;
}

}  // namespace

std::string path_operand(const std::filesystem::path& path) {
  if (path.empty() || path.is_absolute()) return path.native();
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // Without a readable current folder, "./" still keeps a "-" off the front.
  if (ec || !absolute.is_absolute()) return (std::filesystem::path(".") / path).native();
  return absolute.native();
}

Command& Command::set_env(std::string name, std::string value) {
  env.emplace_back(std::move(name), std::move(value));
  return *this;
}

Command& Command::unset_env(std::string name) {
  env.emplace_back(std::move(name), std::nullopt);
  return *this;
}

std::expected<Child, Error> spawn(const Command& command) {
  if (holds_nul(command)) return std::unexpected(Error::system(EINVAL));
  std::vector<std::string> env = child_environment(command);
  auto path = resolve_program(command.program, env);
  if (!path) return std::unexpected(path.error());

  std::vector<std::string> args = argv_texts(command);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);

  SpawnSetup setup;
  Child child;
  int out_write = -1, err_write = -1;
  auto fail = [&](int err) {
    close_fd(child.out);
    close_fd(child.err);
    close_fd(out_write);
    close_fd(err_write);
    return std::unexpected(Error::system(err));
  };

  int rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = route_output(setup, command.out, 1, child.out, out_write);
  if (rc == 0) rc = route_output(setup, command.err, 2, child.err, err_write);
  if (rc == 0 && command.cwd) rc = posix_spawn_file_actions_addchdir_np(&setup.actions, command.cwd->c_str());
  if (rc == 0) rc = os::close_the_rest(&setup.actions);
  if (rc != 0) return fail(rc);

  // The launcher may ignore SIGPIPE or block signals; its children must not inherit that.
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | os::extra_spawn_flags();
  if (command.new_process_group) flags |= POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setsigmask(&setup.attr, &empty);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setflags(&setup.attr, flags);

  rc = posix_spawn(&child.pid, path->c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc != 0) return fail(rc);
  close_fd(out_write);
  close_fd(err_write);
  return child;
}

int wait_exit(pid_t pid) {
  auto status = reap(pid);
  return status ? exit_code(*status) : -1;
}

bool wait_ended(pid_t pid) {
  siginfo_t info{};
  return ended_unreaped(pid, 0, info) == 0;
}

bool wait_ended_unless_stopped(pid_t pid, std::stop_token stop) {
  while (true) {
    const Look look = look_for_end(pid);
    if (look != Look::running) return look == Look::ended;
    if (stop.stop_requested()) return false;
    pause_unless_stopped(stop);
  }
}

std::optional<int> reap(pid_t pid) {
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got != pid) return std::nullopt;
  return status;
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::optional<int> reap_unless_stopped(pid_t pid, std::stop_token stop) {
  // Looked at again after the stop too, so a child that ended meanwhile is still reaped.
  while (true) {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == pid) return status;
    if (got != 0 || stop.stop_requested()) return std::nullopt;
    pause_unless_stopped(stop);
  }
}

std::expected<void, Error> signal_group(pid_t pgid, int signal) {
  // kill(0) and kill(-1) would reach our own group or every process we own.
  if (pgid <= 1) return std::unexpected(Error::system(EINVAL));
  if (::kill(-pgid, signal) != 0) return std::unexpected(Error::system(errno));
  return {};
}

std::expected<Captured, Error> run_capture(Command command, std::size_t max_bytes, CaptureOptions options) {
  auto child = spawn(command);
  if (!child) return std::unexpected(child.error());

  // Drain both pipes together so a child that fills one while we wait on the
  // other cannot stall; once the child has ended, only for the grace.
  using Clock = std::chrono::steady_clock;
  const std::optional<Clock::time_point> give_up =
      options.deadline ? std::optional(Clock::now() + *options.deadline) : std::nullopt;
  Captured captured;
  EndGrace grace;
  bool ended = false;
  struct Stream {
    int fd;
    std::string* into;
  };
  std::vector<Stream> open_streams;
  if (child->out >= 0) open_streams.push_back({child->out, &captured.out});
  if (child->err >= 0) open_streams.push_back({child->err, &captured.err});
  while (!captured.too_long) {
    // The deadline counts only while the child runs; the grace bounds the rest.
    const bool before_deadline = !ended && give_up;
    if (before_deadline && Clock::now() >= *give_up) {
      captured.timed_out = true;
      break;
    }
    // Without a deadline, a child that closed its output is waited for below.
    if (open_streams.empty() && !before_deadline) break;
    auto wait = open_streams.empty() ? std::optional(look_interval) : grace.next_wait(ended, look_interval);
    if (!wait) break;
    if (before_deadline) wait = std::min(*wait, until(*give_up));
    std::vector<pollfd> polled;
    for (const auto& stream : open_streams) polled.push_back({stream.fd, POLLIN, 0});
    const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(wait->count()));
    // A look that fails counts as the end: nothing else would ever tell of it.
    ended = ended || look_for_end(child->pid) != Look::running;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = polled.size(); i-- > 0;) {
      if (polled[i].revents == 0) continue;
      char chunk[65536];
      ssize_t got = ::read(open_streams[i].fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        open_streams[i].into->append(chunk, static_cast<std::size_t>(got));
        if (hold_to_bound(*open_streams[i].into, max_bytes, options.past_bound)) captured.too_long = true;
      } else {
        open_streams.erase(open_streams.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  close_fd(child->out);
  close_fd(child->err);
  if (options.past_bound == PastBound::keep_tail) {
    for (std::string* stream : {&captured.out, &captured.err}) keep_last(*stream, max_bytes);
  }
  // Not reaped yet, so the id still names our child, and its group. The child
  // itself too: it may have left its group for another one.
  if (captured.timed_out && command.new_process_group) (void)signal_group(child->pid, SIGKILL);
  if (captured.timed_out || captured.too_long) ::kill(child->pid, SIGKILL);
  captured.code = wait_exit(child->pid);
  return captured;
}

std::expected<int, Error> run_wait(const Command& command) {
  auto child = spawn(command);
  if (!child) return std::unexpected(child.error());
  // Nobody reads a pipe here; closing it lets a writer end instead of blocking.
  close_fd(child->out);
  close_fd(child->err);
  return wait_exit(child->pid);
}

Error exec_replace(const Command& command) {
  if (holds_nul(command)) return Error::system(EINVAL);
  std::vector<std::string> env = child_environment(command);
  auto path = resolve_program(command.program, env);
  if (!path) return path.error();
  std::vector<std::string> args = argv_texts(command);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);

  // Keep what we change so a failed exec leaves this process as it was.
  int saved[3];
  for (int fd = 0; fd < 3; ++fd) saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved_cwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  auto restore = [&](int err) {
    for (int fd = 0; fd < 3; ++fd) {
      if (saved[fd] >= 0) {
        ::dup2(saved[fd], fd);
        ::close(saved[fd]);
      }
    }
    if (saved_cwd >= 0) {
      if (::fchdir(saved_cwd) != 0) {
        // Nothing more to do; the caller reports the exec failure.
      }
      ::close(saved_cwd);
    }
    return Error::system(err);
  };

  if (command.cwd && ::chdir(command.cwd->c_str()) != 0) return restore(errno);
  int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_in < 0) return restore(errno);
  ::dup2(null_in, 0);
  ::close(null_in);
  auto redirect = [&](const Output& output, int target) -> int {
    int source = -1;
    if (output.kind == Output::Kind::file) source = output.fd;
    if (output.kind == Output::Kind::discard || output.kind == Output::Kind::pipe) {
      source = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (source < 0) return errno;
    }
    if (source < 0) return 0;
    int rc = ::dup2(source, target) < 0 ? errno : 0;
    if (source == target) ::fcntl(target, F_SETFD, 0);
    if (output.kind != Output::Kind::file) ::close(source);
    return rc;
  };
  if (int err = redirect(command.out, 1)) return restore(err);
  if (int err = redirect(command.err, 2)) return restore(err);
  if (command.new_process_group) ::setpgid(0, 0);

  signal(SIGPIPE, SIG_DFL);
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t previous;
  ::pthread_sigmask(SIG_SETMASK, &empty, &previous);
  const std::vector<int> marked = close_all_on_exec();
  ::execve(path->c_str(), argv.data(), envp.data());
  int err = errno;
  for (int fd : marked) ::fcntl(fd, F_SETFD, 0);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return restore(err);
}

}  // namespace platform
